/*
 * Keeps one map entry per path, shared by the callers and one worker thread. Whoever inserts an
 * entry reads that file, and later askers wait on the condition variable until the entry is marked
 * read. Prepare queues its entries for Work, while Of reads an unclaimed file on the calling
 * thread. The mutex is released while a file is read.
 */
#include "platform/swf_facts_cache.h"

#include <fstream>
#include <system_error>
#include <utility>

namespace lanternslide::platform {

namespace {

std::optional<SwfFacts> ReadPlainFile(const std::filesystem::path& file,
                                      const std::atomic<bool>& stop) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return ReadSwf([&](std::uint8_t* out, std::size_t n) -> std::size_t {
    // To the walk 0 is the end of the file, so it finishes early with the facts it has.
    if (stop) return 0;
    in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(in.gcount());
  });
}

}  // namespace

SwfFactsCache::SwfFactsCache() : SwfFactsCache(ReadPlainFile) {}

SwfFactsCache::SwfFactsCache(Reader reader) : reader_(std::move(reader)) {}

SwfFactsCache::~SwfFactsCache() {
  {
    // Under the mutex, so that Work cannot miss the change between testing its condition and going
    // to sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    queue_.clear();
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SwfFactsCache::Prepare(const std::vector<std::filesystem::path>& files, OnRead onRead) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::filesystem::path& file : files) {
    if (entries_.try_emplace(file).second) queue_.emplace_back(file, onRead);
  }
  if (!queue_.empty() && !thread_.joinable()) thread_ = std::thread([this] { Work(); });
  changed_.notify_all();
}

std::optional<SwfFacts> SwfFactsCache::Of(const std::filesystem::path& file) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto emplaced = entries_.try_emplace(file);
  const auto entry = emplaced.first;
  if (emplaced.second) {
    lock.unlock();
    std::optional<SwfFacts> facts = reader_(file, stop_);
    lock.lock();
    // Inserts made by others while the mutex was released leave this map iterator valid.
    entry->second = {true, facts};
    changed_.notify_all();
    return facts;
  }
  // Prepared, or asked for by another thread at the same time: read once, by whoever began.
  changed_.wait(lock, [&] { return entry->second.read; });
  return entry->second.facts;
}

void SwfFactsCache::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    if (queue_.empty()) {
      changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      continue;
    }
    auto [file, onRead] = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    const std::optional<SwfFacts> facts = reader_(file, stop_);
    lock.lock();
    entries_[file] = {true, facts};
    changed_.notify_all();
    if (onRead && !stop_) {
      // Unlocked, because Of and Prepare take the mutex; waiting here for a file still queued
      // would block the thread that reads it.
      lock.unlock();
      onRead(facts);
      lock.lock();
    }
  }
}

}  // namespace lanternslide::platform
