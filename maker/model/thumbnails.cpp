/*
 * Makes small upright pictures on worker threads. Request queues each path once and wakes the
 * workers; a worker takes one path, reads and decodes it without the lock, and hands the picture
 * or the error text to ready_ on its own thread. mutex_ guards the queue, the paths asked for and
 * stop_. The destructor sets stop_, which ends waiting workers and cancels decoding, then joins
 * them.
 */
#include "thumbnails.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "image_io.h"

namespace lanternslide::maker {

surface::Bitmap MakeThumbnail(std::span<const std::uint8_t> file, const std::string& what,
                              int maxSide, const package::CancelCheck& cancel) {
  maxSide = std::max(1, maxSide);
  if (tools::DetectImageFormat(file) != tools::ImageFormat::kJpeg) {
    // The other formats' decoders turn their pictures upright themselves.
    return tools::FitWithin(tools::DecodeImage(file, what), maxSide, maxSide);
  }
  const package::JpegHeader header = package::ReadJpegHeader(file);
  const int orientation = tools::ReadExifOrientation(file);
  // The stored picture is turned a quarter for orientations 5 to 8: its upright width is its
  // stored height.
  const bool quarter = orientation >= 5;
  const int uprightWidth = quarter ? header.height : header.width;
  const int uprightHeight = quarter ? header.width : header.height;
  // Never above 1, so small pictures do not grow. A stored 4000 by 3000 with orientation 6 is 3000
  // by 4000 upright; a maxSide of 160 gives 120 by 160, so it is decoded at 160 by 120 and then
  // turned.
  const double scale = std::min(1.0, static_cast<double>(maxSide) /
                                         std::max({uprightWidth, uprightHeight, 1}));
  const int width = std::max(1, static_cast<int>(uprightWidth * scale + 0.5));
  const int height = std::max(1, static_cast<int>(uprightHeight * scale + 0.5));
  const surface::Bitmap stored = package::RenderJpeg(file, quarter ? height : width,
                                                     quarter ? width : height, nullptr, cancel);
  return orientation == 1 ? stored : tools::ApplyOrientation(stored, orientation);
}

ThumbnailMaker::ThumbnailMaker(int maxSide, unsigned threads, Ready ready)
    : maxSide_(maxSide), ready_(std::move(ready)) {
  for (unsigned i = 0; i < std::max(1u, threads); ++i) workers_.emplace_back([this] { Work(); });
}

ThumbnailMaker::~ThumbnailMaker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    queue_.clear();
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void ThumbnailMaker::Request(const std::vector<std::filesystem::path>& files) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::filesystem::path& file : files) {
      // A path stays in asked_ after its result, even a failed one, so asking again does nothing.
      if (asked_.insert(file).second) queue_.push_back(file);
    }
  }
  changed_.notify_all();
}

void ThumbnailMaker::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    Result result{std::move(queue_.front()), nullptr, {}};
    queue_.pop_front();
    // Released before decoding: the cancel check below locks mutex_ itself and would deadlock
    // otherwise.
    lock.unlock();
    try {
      const std::vector<std::uint8_t> bytes = tools::ReadFileBytes(result.file);
      result.picture = std::make_shared<const surface::Bitmap>(
          MakeThumbnail(bytes, result.file.filename().string(), maxSide_, [this] {
            std::lock_guard<std::mutex> stopping(mutex_);
            return stop_;
          }));
    } catch (const package::DecodeCancelled&) {
      return;  // the maker is going
    } catch (const std::exception& e) {
      result.error = e.what();
    }
    // Called without the lock, so the receiver may call Request from here.
    ready_(std::move(result));
    lock.lock();
  }
}

}  // namespace lanternslide::maker
