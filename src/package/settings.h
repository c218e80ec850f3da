#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "package/code_page.h"
#include "package/font.h"
#include "package/persistent.h"

namespace lanternslide::package {

// The show's settings record. Plain properties are public fields named as the stream names
// them; each "...CommaList" property is a view of one string list (the public `...List`
// fields): setting it parses comma text into the list, reading it makes comma text.
// Published in the writer's order: Text, TextFont, lRandomStyle, lRandomPic, lClearOldImage,
// lStretch, Interval, SoundRandom, lSoundLoop, lMute, lExitMouseMove, lExitMouseClick,
// lExitKeyPress, lShowMouseCursor, lExitFSCommandQuit, Title, Author, Email, Web, Ver, and
// the ten comma lists from EffectCommaList to DescriptCommaList.
class TSSFileLocations final : public Component {
 public:
  std::string_view ClassName() const override { return "TSSFileLocations"; }
  std::span<const PropertyInfo> Properties() const override;

  std::string Text;
  TFont TextFont;
  bool lRandomStyle = false;
  bool lRandomPic = false;
  bool lClearOldImage = false;
  bool lStretch = false;
  std::int32_t Interval = 0;
  std::int32_t SoundRandom = 0;
  bool lSoundLoop = false;
  bool lMute = false;
  bool lExitMouseMove = false;
  bool lExitMouseClick = false;
  bool lExitKeyPress = false;
  bool lShowMouseCursor = false;
  bool lExitFSCommandQuit = false;
  std::string Title;
  std::string Author;
  std::string Email;
  std::string Web;
  std::string Ver;

  std::vector<std::string> EffectList;
  std::vector<std::string> PicList;
  std::vector<std::string> PicFileNamesList;
  std::vector<std::string> SndList;
  std::vector<std::string> SndFileNamesList;
  std::vector<std::string> SndSizesList;
  std::vector<std::string> FlashList;
  std::vector<std::string> FlashFileNamesList;
  std::vector<std::string> FlashSizesList;
  std::vector<std::string> DescriptList;

  // Comma-text views of the lists (see ParseCommaText / MakeCommaText).
  std::string EffectCommaList() const;
  void SetEffectCommaList(std::string_view text);
  std::string PicCommaList() const;
  void SetPicCommaList(std::string_view text);
  std::string PicFileNamesCommaList() const;
  void SetPicFileNamesCommaList(std::string_view text);
  std::string SndCommaList() const;
  void SetSndCommaList(std::string_view text);
  std::string SndFileNamesCommaList() const;
  void SetSndFileNamesCommaList(std::string_view text);
  std::string SndSizesCommaList() const;
  void SetSndSizesCommaList(std::string_view text);
  std::string FlashCommaList() const;
  void SetFlashCommaList(std::string_view text);
  std::string FlashFileNamesCommaList() const;
  void SetFlashFileNamesCommaList(std::string_view text);
  std::string FlashSizesCommaList() const;
  void SetFlashSizesCommaList(std::string_view text);
  std::string DescriptCommaList() const;
  void SetDescriptCommaList(std::string_view text);

  // Indexed accessors. Counts are the entry counts of the offset lists (and of the effect
  // list); every Get checks its index against the very list it reads and throws
  // PackageError("Index is out of bounds") when i < 0 or i >= that list's count. Integer
  // entries convert with TextToInt (not a number gives 0).
  std::int32_t EffectCount() const;
  std::int32_t GetEffect(std::int32_t i) const;
  std::int32_t PicCount() const;
  std::int32_t GetPicOffset(std::int32_t i) const;
  std::int32_t SndCount() const;
  std::int32_t GetSndOffset(std::int32_t i) const;
  std::string GetSndFileName(std::int32_t i) const;
  std::int32_t GetSndSize(std::int32_t i) const;
  std::int32_t FlashCount() const;
  std::int32_t GetFlashOffset(std::int32_t i) const;
  std::string GetFlashFileName(std::int32_t i) const;
  std::int32_t GetFlashSize(std::int32_t i) const;
};

// The path separator of the platform's file names ("/" on Linux).
inline constexpr char kPathSeparator = '/';

// The folder followed by the name when the folder ends in the separator, otherwise the folder,
// the separator and the name; an empty folder gives the name alone.
std::string JoinPath(std::string_view folder, std::string_view name);

// The bare file name under which a listed media file is extracted: the part after the last
// "\", "/" or ":". A result that could leave the folder or name the folder itself (empty, "."
// or "..") gets a "_" in front, so every extracted file lies directly in the folder.
std::string ExtractionName(std::string_view listedName);

// `name` (a bare file name) as a name that Windows keeps as it is and that names a file in
// its folder: characters Windows refuses in names (control characters and <>"|?*) become "_";
// a name ending in "." or " ", which Windows would cut off, gets a "_" behind; a name whose
// part before the first dot is a device of the system (CON, PRN, AUX, NUL, COM0-COM9,
// LPT0-LPT9, the same with a superscript 1, 2 or 3 as the digit, CONIN$, CONOUT$, in any
// letter case), which would open the device instead of a file, gets a "_" in front. Every
// other name is kept.
std::string WindowsFileName(std::string name);

// Where a listed media file is extracted: JoinPath(folder, ExtractionName(listedName)), all
// in code-page text.
std::string ExtractionPath(std::string_view folder, std::string_view listedName);

// The same path for opening the file on this system: the folder as the system names it, and
// the bare name converted from the code page (file names on Linux are UTF-8); on Windows the
// name as WindowsFileName makes it.
std::filesystem::path ExtractionFilePath(const std::filesystem::path& folder,
                                         std::string_view listedName,
                                         const CodePage& codePage = CodePage::Windows1252());

}  // namespace lanternslide::package
