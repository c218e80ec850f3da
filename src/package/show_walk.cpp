#include "package/show_walk.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <streambuf>

#include "package/errors.h"

namespace lanternslide::package {

namespace {

// Keeps the bytes that records have taken, as disjoint half-open spans, and names the record
// that holds each.
class TakenBytes {
 public:
  // The record holding `offset`, if any.
  const std::string* HolderOf(std::int64_t offset) const {
    auto after = spans_.upper_bound(offset);
    if (after == spans_.begin()) return nullptr;
    const auto& [begin, span] = *std::prev(after);
    return offset < span.end ? &span.holder : nullptr;
  }

  // Takes [begin, end) for `holder`, or throws kRecordsOverlap naming both records when any of
  // those bytes is taken already. An empty span takes nothing.
  void Take(std::int64_t begin, std::int64_t end, std::string holder) {
    if (begin >= end) return;
    auto next = spans_.lower_bound(begin);
    if (next != spans_.end() && next->first < end) Refuse(holder, next->second.holder);
    if (next != spans_.begin()) {
      const auto& previous = *std::prev(next);
      if (previous.second.end > begin) Refuse(holder, previous.second.holder);
    }
    spans_.emplace(begin, Span{end, std::move(holder)});
  }

  [[noreturn]] static void Refuse(const std::string& one, const std::string& other) {
    throw PackageError(std::string(kRecordsOverlap) + " (" + one + " and " + other + ")");
  }

 private:
  struct Span {
    std::int64_t end;
    std::string holder;
  };
  std::map<std::int64_t, Span> spans_;
};

// Takes what is written to it and keeps nothing: reading a raw file through checks that every
// byte of it can be read.
class DiscardBuffer final : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

std::string Label(RecordKind kind, std::int32_t index) {
  const std::string number = std::to_string(index + 1);
  switch (kind) {
    case RecordKind::kPicture:
      return "picture " + number;
    case RecordKind::kSound:
      return "music file " + number;
    case RecordKind::kFlash:
      return "movie " + number;
    case RecordKind::kSettings:
      return "the settings record";
  }
  return "record " + number;
}

}  // namespace

ShowInspection InspectShow(ByteSource& file) {
  ShowInspection result;
  result.fileSize = file.Size();
  result.trailer = ReadTrailer(file);
  if (!result.trailer) {
    result.error = kStreamReadError;
    return result;
  }
  result.blockStart = BlockStart(file, result.trailer->blockSize);
  try {
    auto settings = std::make_unique<TSSFileLocations>();
    ShowRecordInfo info;
    info.kind = RecordKind::kSettings;
    info.offset = result.trailer->settingsOffset;
    ReadSettingsRecord(file, info.offset, *settings);
    info.length = file.Position() - info.offset;
    result.records.push_back(info);
    result.settings = std::move(settings);
    const TSSFileLocations& s = *result.settings;

    // Pictures take their bytes as they are read. The settings record and the trailer take
    // theirs only afterwards, so that a picture entry naming either is reported by the stream
    // reader as what it is; each of those ends the walk at its first read.
    TakenBytes taken;
    for (std::int32_t i = 0; i < s.PicCount(); ++i) {
      ShowRecordInfo pic;
      pic.kind = RecordKind::kPicture;
      pic.index = i;
      pic.offset = s.GetPicOffset(i);
      if (static_cast<std::size_t>(i) < s.PicFileNamesList.size()) {
        pic.name = s.PicFileNamesList[static_cast<std::size_t>(i)];
      }
      if (const std::string* holder = taken.HolderOf(pic.offset)) {
        TakenBytes::Refuse(Label(pic.kind, i), *holder);
      }
      const std::unique_ptr<TImage> image = ReadPictureRecord(file, pic.offset);
      pic.length = file.Position() - pic.offset;
      taken.Take(pic.offset, pic.offset + pic.length, Label(pic.kind, i));
      pic.pictureKind = image->Picture.Kind();
      pic.pictureWidth = image->Picture.Width();
      pic.pictureHeight = image->Picture.Height();
      pic.pictureFileSize = static_cast<std::int64_t>(image->Picture.FileBytes().size());
      result.records.push_back(pic);
    }
    taken.Take(info.offset, info.offset + info.length, Label(RecordKind::kSettings, 0));
    taken.Take(result.fileSize - kTrailerSize, result.fileSize, "the trailer");

    DiscardBuffer discard;
    std::ostream nowhere(&discard);
    const auto rawFiles = [&](RecordKind kind, std::int32_t count,
                              std::int32_t (TSSFileLocations::*offsetOf)(std::int32_t) const,
                              std::int32_t (TSSFileLocations::*sizeOf)(std::int32_t) const,
                              std::string (TSSFileLocations::*nameOf)(std::int32_t) const) {
      for (std::int32_t i = 0; i < count; ++i) {
        ShowRecordInfo raw;
        raw.kind = kind;
        raw.index = i;
        raw.offset = (s.*offsetOf)(i);
        raw.name = (s.*nameOf)(i);
        const std::int32_t size = (s.*sizeOf)(i);
        raw.length = size;
        // The range is checked (and reported as the reader reports it) before it is taken.
        if (size < 0 || raw.offset < 0 || raw.offset > file.Size() ||
            size > file.Size() - raw.offset) {
          throw PackageError(kStreamReadError);
        }
        taken.Take(raw.offset, raw.offset + size, Label(kind, i));
        CopyRawFile(file, raw.offset, size, nowhere);
        result.records.push_back(raw);
      }
    };
    rawFiles(RecordKind::kSound, s.SndCount(), &TSSFileLocations::GetSndOffset,
             &TSSFileLocations::GetSndSize, &TSSFileLocations::GetSndFileName);
    rawFiles(RecordKind::kFlash, s.FlashCount(), &TSSFileLocations::GetFlashOffset,
             &TSSFileLocations::GetFlashSize, &TSSFileLocations::GetFlashFileName);
  } catch (const std::exception& e) {
    result.error = e.what();
  }
  return result;
}

}  // namespace lanternslide::package
