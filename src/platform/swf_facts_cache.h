#pragma once

// The facts of a show's Flash movies (platform/swf_file.h), each file read once a run, away
// from the thread that asks: the loader, the movie players and their checks all ask the one
// cache of their show. Portable: no system header.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/swf_file.h"

namespace lanternslide::platform {

class SwfFactsCache {
 public:
  // Reads one file's facts; gives up (with what it has, or nothing) once `stop` is set.
  using Reader = std::function<std::optional<SwfFacts>(const std::filesystem::path& file,
                                                       const std::atomic<bool>& stop)>;

  // The files' own facts, read by ReadSwfFile (a plain file only: the show's files stay as
  // they were written out).
  SwfFactsCache();
  explicit SwfFactsCache(Reader reader);
  // A walk under way is stopped, and the cache's thread waited for.
  ~SwfFactsCache();
  SwfFactsCache(const SwfFactsCache&) = delete;
  SwfFactsCache& operator=(const SwfFactsCache&) = delete;

  // Called on the cache's thread with the facts of each prepared file as they are read.
  using OnRead = std::function<void(const std::optional<SwfFacts>& facts)>;

  // Starts reading, in order, on a thread of the cache's own, the files not asked for before;
  // `onRead` hears of each of them.
  void Prepare(const std::vector<std::filesystem::path>& files, OnRead onRead = nullptr);

  // The facts of `file`: nothing when it is no Flash movie. A file prepared and not yet read
  // is waited for (the walk is bounded, see kSwfMaxTags); one never prepared is read here.
  std::optional<SwfFacts> Of(const std::filesystem::path& file);

 private:
  struct Entry {
    bool read = false;
    std::optional<SwfFacts> facts;
  };
  void Work();

  Reader reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::filesystem::path, Entry> entries_;
  std::deque<std::pair<std::filesystem::path, OnRead>> queue_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace lanternslide::platform
