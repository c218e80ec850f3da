// The show's cache of its movies' facts: each file read once, prepared files on the cache's own
// thread, and a walk under way stopped when the cache goes.

#include "platform/swf_facts_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lanternslide::platform {
namespace {

namespace fs = std::filesystem;

// A reader that makes up facts (the frame count is the name's length; "none" is no movie) and
// notes each read and the thread it ran on.
struct Reads {
  std::mutex mutex;
  std::vector<std::string> files;
  std::map<std::string, std::thread::id> threads;

  SwfFactsCache::Reader Reader() {
    return [this](const fs::path& file, const std::atomic<bool>&) -> std::optional<SwfFacts> {
      {
        std::lock_guard<std::mutex> lock(mutex);
        files.push_back(file.string());
        threads[file.string()] = std::this_thread::get_id();
      }
      if (file == "none") return std::nullopt;
      SwfFacts facts;
      facts.frameCount = static_cast<std::uint16_t>(file.string().size());
      return facts;
    };
  }
};

TEST(SwfFactsCache, EachFileIsReadOnceAndPreparedOnesAwayFromTheCaller) {
  Reads reads;
  std::vector<std::uint16_t> heard;
  std::mutex heardMutex;
  {
    SwfFactsCache cache(reads.Reader());
    cache.Prepare({"a.swf", "none", "long.swf"}, [&](const std::optional<SwfFacts>& facts) {
      std::lock_guard<std::mutex> lock(heardMutex);
      heard.push_back(facts ? facts->frameCount : 0);
    });
    // Asked for again, by the players and the loader alike.
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(cache.Of("long.swf"));
      EXPECT_EQ(cache.Of("long.swf")->frameCount, 8);
      EXPECT_FALSE(cache.Of("none"));
      EXPECT_EQ(cache.Of("a.swf")->frameCount, 5);
      // Never prepared: read here.
      EXPECT_EQ(cache.Of("later.swf")->frameCount, 9);
    }
    // Preparing a file already known reads nothing more.
    cache.Prepare({"a.swf", "later.swf"});
  }
  EXPECT_EQ(reads.files, (std::vector<std::string>{"a.swf", "none", "long.swf", "later.swf"}));
  EXPECT_NE(reads.threads["a.swf"], std::this_thread::get_id());
  EXPECT_NE(reads.threads["long.swf"], std::this_thread::get_id());
  EXPECT_EQ(reads.threads["later.swf"], std::this_thread::get_id());
  EXPECT_EQ(heard, (std::vector<std::uint16_t>{5, 0, 8}));
}

// A cache that goes while a walk is under way stops it: the reader sees the stop.
TEST(SwfFactsCache, AWalkUnderWayStopsWithTheCache) {
  std::atomic<bool> started{false};
  std::atomic<bool> stopped{false};
  {
    SwfFactsCache cache([&](const fs::path&, const std::atomic<bool>& stop) {
      started = true;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!stop && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      stopped = stop.load();
      return std::optional<SwfFacts>();
    });
    cache.Prepare({"endless.swf", "after.swf"});
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(stopped);
}

}  // namespace
}  // namespace lanternslide::platform
