#include "package/settings.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

#include "package/comma_text.h"
#include "package/errors.h"
#include "package/number_text.h"

namespace lanternslide::package {

namespace {

using List = std::vector<std::string> TSSFileLocations::*;

// A comma-list property: a view of one owned string list.
template <List Member>
constexpr PropertyInfo CommaListProperty(std::string_view name) {
  PropertyInfo p{name, &kStringType, WriteRule::kUnlessEmpty};
  p.getString = [](const Persistent& o) {
    return MakeCommaText(static_cast<const TSSFileLocations&>(o).*Member);
  };
  p.setString = [](Persistent& o, std::string text) {
    static_cast<TSSFileLocations&>(o).*Member = ParseCommaText(text);
  };
  return p;
}

using S = TSSFileLocations;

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

const std::string& Entry(const std::vector<std::string>& list, std::int32_t i) {
  if (i < 0 || static_cast<std::size_t>(i) >= list.size()) throw PackageError(kIndexOutOfBounds);
  return list[static_cast<std::size_t>(i)];
}

std::int32_t Count(const std::vector<std::string>& list) {
  return static_cast<std::int32_t>(list.size());
}

}  // namespace

std::span<const PropertyInfo> TSSFileLocations::Properties() const { return kSettingsProperties; }

#define LS_COMMA_LIST(Property, Member)                                        \
  std::string TSSFileLocations::Property() const { return MakeCommaText(Member); } \
  void TSSFileLocations::Set##Property(std::string_view text) { Member = ParseCommaText(text); }
LS_COMMA_LIST(EffectCommaList, EffectList)
LS_COMMA_LIST(PicCommaList, PicList)
LS_COMMA_LIST(PicFileNamesCommaList, PicFileNamesList)
LS_COMMA_LIST(SndCommaList, SndList)
LS_COMMA_LIST(SndFileNamesCommaList, SndFileNamesList)
LS_COMMA_LIST(SndSizesCommaList, SndSizesList)
LS_COMMA_LIST(FlashCommaList, FlashList)
LS_COMMA_LIST(FlashFileNamesCommaList, FlashFileNamesList)
LS_COMMA_LIST(FlashSizesCommaList, FlashSizesList)
LS_COMMA_LIST(DescriptCommaList, DescriptList)
#undef LS_COMMA_LIST

std::int32_t TSSFileLocations::EffectCount() const { return Count(EffectList); }
std::int32_t TSSFileLocations::GetEffect(std::int32_t i) const {
  return TextToInt(Entry(EffectList, i));
}
std::int32_t TSSFileLocations::PicCount() const { return Count(PicList); }
std::int32_t TSSFileLocations::GetPicOffset(std::int32_t i) const {
  return TextToInt(Entry(PicList, i));
}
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
  if (folder.empty()) return std::string(name);
  std::string path(folder);
  if (path.back() != kPathSeparator) path += kPathSeparator;
  path += name;
  return path;
}

std::string ExtractionName(std::string_view listedName) {
  if (const auto zero = listedName.find('\0'); zero != std::string_view::npos) {
    listedName = listedName.substr(0, zero);
  }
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

std::string ExtractionPath(std::string_view folder, std::string_view listedName) {
  return JoinPath(folder, ExtractionName(listedName));
}

std::filesystem::path ExtractionFilePath(const std::filesystem::path& folder,
                                         std::string_view listedName, const CodePage& codePage) {
  const std::string utf8 = codePage.ToUtf8(ExtractionName(listedName));
  return folder / std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

PrivateTempFolder::PrivateTempFolder()
    : PrivateTempFolder([] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
      }()) {}

PrivateTempFolder::PrivateTempFolder(const std::string& parent) {
  namespace fs = std::filesystem;
  std::random_device device;
  std::mt19937_64 names(device());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path folder =
        fs::path(parent) / ("lanternslide-" + std::to_string(names() % 1000000000000ull));
    std::error_code error;
    // create_directory fails when the name exists, so the folder is never one made by
    // someone else. Its permissions are narrowed before anything is put into it, and checked.
    if (!fs::create_directory(folder, error)) {
      if (error && error != std::errc::file_exists) break;
      continue;
    }
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    if (error || fs::status(folder).permissions() != fs::perms::owner_all ||
        !fs::is_empty(folder)) {
      fs::remove_all(folder, error);
      break;
    }
    folder_ = JoinPath(folder.string(), "");
    if (folder_.back() != kPathSeparator) folder_ += kPathSeparator;
    return;
  }
  throw PackageError("Cannot create the temporary folder");
}

PrivateTempFolder::~PrivateTempFolder() {
  std::error_code error;
  std::filesystem::remove_all(folder_, error);
}

}  // namespace lanternslide::package
