/*
 * Publishes the fields of the settings object as stream properties, gives indexed access to its
 * lists, and works out where a listed file goes when it is extracted. The lists travel as comma
 * text, and both the property table and the named accessors convert them through CommaText and
 * SetCommaText. The indexed getters go through Entry for the bounds check, and the numeric ones
 * then through TextToInt. For extraction a listed name is reduced to its last part, converted to
 * UTF-8, adjusted on Windows, and joined to the folder.
 */
#include "package/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string_view>
#include <system_error>

#include "base/ascii.h"
#include "package/comma_text.h"
#include "package/errors.h"
#include "package/number_text.h"

namespace lanternslide::package {

namespace {

using List = std::vector<std::string> TSSFileLocations::*;

// A comma-list property is a view of one owned string list: reading it makes comma text of the
// list, setting it parses comma text into the list. The named accessors and the property table
// both go through these two.
template <List Member>
std::string CommaText(const TSSFileLocations& o) {
  return MakeCommaText(o.*Member);
}

// Replaces the whole list; earlier entries are not kept or merged.
template <List Member>
void SetCommaText(TSSFileLocations& o, std::string_view text) {
  o.*Member = ParseCommaText(text);
}

// The list is a template argument because the accessors are plain function pointers: a lambda
// converts to one only if it captures nothing, so the member cannot be passed as an ordinary
// parameter.
template <List Member>
constexpr PropertyInfo CommaListProperty(std::string_view name) {
  PropertyInfo p{name, &kStringType, WriteRule::kUnlessEmpty};
  // The downcast is unchecked, so such a row may be used only with a TSSFileLocations object.
  p.getString = [](const Persistent& o) {
    return CommaText<Member>(static_cast<const TSSFileLocations&>(o));
  };
  p.setString = [](Persistent& o, std::string text) {
    SetCommaText<Member>(static_cast<TSSFileLocations&>(o), text);
  };
  return p;
}

using S = TSSFileLocations;

// The row order is the order in which the properties are written. The lists appear under their
// "...CommaList" names, not their field names, and the Boolean fields go through IntegerProperty
// with kBooleanType, which supplies "False" and "True".
const PropertyInfo kSettingsProperties[] = {
    StringProperty<&S::Text>("Text"),
    ObjectProperty<&S::TextFont>("TextFont"),
    IntegerProperty<&S::lRandomStyle>("lRandomStyle", kBooleanType),
    IntegerProperty<&S::lRandomPic>("lRandomPic", kBooleanType),
    IntegerProperty<&S::lClearOldImage>("lClearOldImage", kBooleanType),
    IntegerProperty<&S::lStretch>("lStretch", kBooleanType),
    IntegerProperty<&S::Interval>("Interval", kIntegerType),
    IntegerProperty<&S::SoundRandom>("SoundRandom", kIntegerType),
    IntegerProperty<&S::lSoundLoop>("lSoundLoop", kBooleanType),
    IntegerProperty<&S::lMute>("lMute", kBooleanType),
    IntegerProperty<&S::lExitMouseMove>("lExitMouseMove", kBooleanType),
    IntegerProperty<&S::lExitMouseClick>("lExitMouseClick", kBooleanType),
    IntegerProperty<&S::lExitKeyPress>("lExitKeyPress", kBooleanType),
    IntegerProperty<&S::lShowMouseCursor>("lShowMouseCursor", kBooleanType),
    IntegerProperty<&S::lExitFSCommandQuit>("lExitFSCommandQuit", kBooleanType),
    StringProperty<&S::Title>("Title"),
    StringProperty<&S::Author>("Author"),
    StringProperty<&S::Email>("Email"),
    StringProperty<&S::Web>("Web"),
    StringProperty<&S::Ver>("Ver"),
    CommaListProperty<&S::EffectList>("EffectCommaList"),
    CommaListProperty<&S::PicList>("PicCommaList"),
    CommaListProperty<&S::PicFileNamesList>("PicFileNamesCommaList"),
    CommaListProperty<&S::SndList>("SndCommaList"),
    CommaListProperty<&S::SndFileNamesList>("SndFileNamesCommaList"),
    CommaListProperty<&S::SndSizesList>("SndSizesCommaList"),
    CommaListProperty<&S::FlashList>("FlashCommaList"),
    CommaListProperty<&S::FlashFileNamesList>("FlashFileNamesCommaList"),
    CommaListProperty<&S::FlashSizesList>("FlashSizesCommaList"),
    CommaListProperty<&S::DescriptList>("DescriptCommaList"),
};

// Negative indexes are refused before the cast, which would turn -1 into a huge unsigned number.
// The result refers into the list and is valid only until the list changes; the getters below copy
// or convert it at once.
const std::string& Entry(const std::vector<std::string>& list, std::int32_t i) {
  if (i < 0 || static_cast<std::size_t>(i) >= list.size()) throw PackageError(kIndexOutOfBounds);
  return list[static_cast<std::size_t>(i)];
}

std::int32_t Count(const std::vector<std::string>& list) {
  return static_cast<std::int32_t>(list.size());
}

}  // namespace

std::span<const PropertyInfo> TSSFileLocations::Properties() const { return kSettingsProperties; }

// These accessors must name the same list as the matching row of the property table, so that a
// value set by name and one read from a stream land in the same place.
std::string S::EffectCommaList() const { return CommaText<&S::EffectList>(*this); }
void S::SetEffectCommaList(std::string_view text) { SetCommaText<&S::EffectList>(*this, text); }
std::string S::PicCommaList() const { return CommaText<&S::PicList>(*this); }
void S::SetPicCommaList(std::string_view text) { SetCommaText<&S::PicList>(*this, text); }
std::string S::PicFileNamesCommaList() const { return CommaText<&S::PicFileNamesList>(*this); }
void S::SetPicFileNamesCommaList(std::string_view text) {
  SetCommaText<&S::PicFileNamesList>(*this, text);
}
std::string S::SndCommaList() const { return CommaText<&S::SndList>(*this); }
void S::SetSndCommaList(std::string_view text) { SetCommaText<&S::SndList>(*this, text); }
std::string S::SndFileNamesCommaList() const { return CommaText<&S::SndFileNamesList>(*this); }
void S::SetSndFileNamesCommaList(std::string_view text) {
  SetCommaText<&S::SndFileNamesList>(*this, text);
}
std::string S::SndSizesCommaList() const { return CommaText<&S::SndSizesList>(*this); }
void S::SetSndSizesCommaList(std::string_view text) { SetCommaText<&S::SndSizesList>(*this, text); }
std::string S::FlashCommaList() const { return CommaText<&S::FlashList>(*this); }
void S::SetFlashCommaList(std::string_view text) { SetCommaText<&S::FlashList>(*this, text); }
std::string S::FlashFileNamesCommaList() const { return CommaText<&S::FlashFileNamesList>(*this); }
void S::SetFlashFileNamesCommaList(std::string_view text) {
  SetCommaText<&S::FlashFileNamesList>(*this, text);
}
std::string S::FlashSizesCommaList() const { return CommaText<&S::FlashSizesList>(*this); }
void S::SetFlashSizesCommaList(std::string_view text) {
  SetCommaText<&S::FlashSizesList>(*this, text);
}
std::string S::DescriptCommaList() const { return CommaText<&S::DescriptList>(*this); }
void S::SetDescriptCommaList(std::string_view text) { SetCommaText<&S::DescriptList>(*this, text); }

std::int32_t TSSFileLocations::EffectCount() const { return Count(EffectList); }
// A bad index throws, but an entry that is not a number quietly gives 0.
std::int32_t TSSFileLocations::GetEffect(std::int32_t i) const {
  return TextToInt(Entry(EffectList, i));
}
std::int32_t TSSFileLocations::PicCount() const { return Count(PicList); }
std::int32_t TSSFileLocations::GetPicOffset(std::int32_t i) const {
  return TextToInt(Entry(PicList, i));
}
// Counts the offsets alone. Names and sizes are separate lists that nothing here keeps at equal
// length: with two offsets and one size, GetSndSize(1) throws although SndCount is 2.
std::int32_t TSSFileLocations::SndCount() const { return Count(SndList); }
std::int32_t TSSFileLocations::GetSndOffset(std::int32_t i) const {
  return TextToInt(Entry(SndList, i));
}
std::string TSSFileLocations::GetSndFileName(std::int32_t i) const {
  return Entry(SndFileNamesList, i);
}
std::int32_t TSSFileLocations::GetSndSize(std::int32_t i) const {
  return TextToInt(Entry(SndSizesList, i));
}
// Follows the same pattern as the sounds: the offset list sets the count, and the name and size
// getters check their index against their own lists.
std::int32_t TSSFileLocations::FlashCount() const { return Count(FlashList); }
std::int32_t TSSFileLocations::GetFlashOffset(std::int32_t i) const {
  return TextToInt(Entry(FlashList, i));
}
std::string TSSFileLocations::GetFlashFileName(std::int32_t i) const {
  return Entry(FlashFileNamesList, i);
}
std::int32_t TSSFileLocations::GetFlashSize(std::int32_t i) const {
  return TextToInt(Entry(FlashSizesList, i));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  // With no folder the name stays relative; adding a separator would make it start at the root.
  if (folder.empty()) return std::string(name);
  std::string path(folder);
  // A folder that already ends in the separator does not get a second one. The name itself is
  // appended unchecked, so reducing it to a plain file name is up to the caller, as ExtractionPath
  // does.
  if (path.back() != kPathSeparator) path += kPathSeparator;
  path += name;
  return path;
}

std::string ExtractionName(std::string_view listedName) {
  // The cut at the zero byte has to come before the search for separators. For "a\b.txt", a zero
  // byte and "c/d", this order gives "b.txt"; the other way round would give "d".
  if (const auto zero = listedName.find('\0'); zero != std::string_view::npos) {
    listedName = listedName.substr(0, zero);
  }
  // The colon counts as a separator so that a drive prefix goes too: "C:tune.wav" becomes
  // "tune.wav". A name ending in a separator becomes empty and is handled below.
  if (const auto last = listedName.find_last_of("\\/:"); last != std::string_view::npos) {
    listedName.remove_prefix(last + 1);
  }
  // An empty name, "." or ".." would name the folder itself or its parent; a "_" in front
  // keeps the file inside the folder under a name close to the listed one.
  if (listedName.empty() || listedName == "." || listedName == "..") {
    return "_" + std::string(listedName);
  }
  return std::string(listedName);
}

// Changes a single file name, not a path, into one that Windows accepts as an ordinary file.
// Backslash, slash and colon are not replaced here, because ExtractionName has already cut the
// name at them.
std::string WindowsFileName(std::string name) {
  for (char& c : name) {
    // Where char is signed, the bytes of non-ASCII UTF-8 letters are negative and would count as
    // control characters without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || std::string_view("<>\"|?*").find(c) != std::string_view::npos) c = '_';
  }
  // Windows drops a dot or space at the end of a name, so "pic." would end up as "pic"; it becomes
  // "pic._" instead.
  if (!name.empty() && (name.back() == '.' || name.back() == ' ')) name += '_';
  // Device names stay reserved with an extension, so the part before the first dot is what counts:
  // "nul.tar.gz" is tested as "nul". With no dot, find gives npos and the whole name is taken.
  std::string_view stem = std::string_view(name).substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const std::string device = base::UpperCaseAscii(stem);
  // Windows counts 0 to 9 and the superscripts 1, 2 and 3 (in UTF-8 here) as a port's digit.
  static constexpr std::string_view kPortDigits[] = {
      "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
  // The prefix test comes first because substr(3) throws on a shorter text. The rest must equal
  // one digit exactly, so "COM1" matches while "COM" and "COM10" do not.
  const bool numbered =
      (device.starts_with("COM") || device.starts_with("LPT")) &&
      std::ranges::find(kPortDigits, std::string_view(device).substr(3)) != std::end(kPortDigits);
  if (numbered || device == "CON" || device == "PRN" || device == "AUX" || device == "NUL" ||
      device == "CONIN$" || device == "CONOUT$") {
    // The underscore goes in front because one at the end would leave the stem reserved: "con.txt"
    // becomes "_con.txt". The stem view into name must not be used after this insertion.
    name.insert(0, "_");
  }
  return name;
}

// Works on the listed bytes as they are, without the UTF-8 conversion or the Windows adjustments
// of ExtractionFilePath.
std::string ExtractionPath(std::string_view folder, std::string_view listedName) {
  return JoinPath(folder, ExtractionName(listedName));
}

std::filesystem::path ExtractionFilePath(const std::filesystem::path& folder,
                                         std::string_view listedName, const CodePage& codePage) {
#ifdef _WIN32
  // The name is reduced first, on its original bytes, and adjusted last, since WindowsFileName
  // looks for the superscript digits in their UTF-8 form.
  const std::string utf8 = WindowsFileName(codePage.ToUtf8(ExtractionName(listedName)));
#else
  const std::string utf8 = codePage.ToUtf8(ExtractionName(listedName));
#endif
  // A path built from char8_t text is read as UTF-8 on every platform; from a plain std::string,
  // Windows would take the bytes to be in its own narrow encoding.
  return folder / std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace lanternslide::package
