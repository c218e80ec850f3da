#pragma once

// Small pictures of a project's files for the maker's grid. They are made on worker threads, so
// the window never waits for them: each file is read and decoded at thumbnail size once (a
// JPEG at a reduced DCT scale, never at its full size), and turned upright as its EXIF
// orientation asks. Knows no toolkit.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "package/image_codecs.h"
#include "surface/bitmap.h"

namespace lanternslide::maker {

// A picture file's thumbnail: upright, within maxSide x maxSide, its proportions kept, never
// larger than the picture. Throws std::runtime_error naming `what` when no decoder takes the
// file; package::DecodeCancelled when `cancel` ends a JPEG's decode.
surface::Bitmap MakeThumbnail(std::span<const std::uint8_t> file, const std::string& what,
                              int maxSide, const package::CancelCheck& cancel = {});

class ThumbnailMaker {
 public:
  struct Result {
    std::filesystem::path file;
    std::shared_ptr<const surface::Bitmap> picture;  // null when it could not be made
    std::string error;                               // why not
  };
  // Called on a worker thread with each thumbnail as it is done (a view posts it to its loop).
  using Ready = std::function<void(Result result)>;

  ThumbnailMaker(int maxSide, unsigned threads, Ready ready);
  // Requests not begun are dropped and decodes under way cancelled; the workers are waited for.
  ~ThumbnailMaker();
  ThumbnailMaker(const ThumbnailMaker&) = delete;
  ThumbnailMaker& operator=(const ThumbnailMaker&) = delete;

  // Asks for these files' thumbnails, after those already asked for; a file asked for before
  // is not made again.
  void Request(const std::vector<std::filesystem::path>& files);

 private:
  void Work();

  const int maxSide_;
  const Ready ready_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::filesystem::path> queue_;
  std::set<std::filesystem::path> asked_;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace lanternslide::maker
