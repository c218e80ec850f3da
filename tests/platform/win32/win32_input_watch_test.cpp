#include <windows.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/win32_input_watch.h"

namespace lanternslide::platform::win32 {
namespace {

using Kind = NativeEvent::Kind;

// Stands in for the application loop: posted calls wait in a list until the test runs them on
// its own thread, as the loop would on the main thread.
class PostedCalls {
 public:
  LoopPost post = [this](std::function<void()> call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
  };

  // Runs what has been posted until `done` holds, for at most `limit`.
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      RunPosted();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
  void RunPosted() {
    std::vector<std::function<void()>> calls;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      calls.swap(calls_);
    }
    for (auto& call : calls) call();
  }

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> calls_;
};

void SendKey(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &input, sizeof input);
}

void SendMouse(DWORD flags, LONG dx = 0, LONG dy = 0) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = dx;
  input.mi.dy = dy;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof input);
}

struct Seen {
  std::vector<NativeEvent> events;
  int Count(Kind kind) const {
    int n = 0;
    for (const NativeEvent& event : events) n += event.kind == kind ? 1 : 0;
    return n;
  }
};

TEST(LowLevelInputWatchTest, ReportsKeyPressesButtonsAndMovesButNotReleasesOrSystemKeys) {
  PostedCalls loop;
  Seen seen;
  auto watch = WatchLowLevelInput(loop.post, [&](const NativeEvent& e) { seen.events.push_back(e); });
  ASSERT_NE(watch, nullptr);

  // A key held with Alt comes as a system key, and releases are no presses.
  SendKey(VK_MENU, false);
  SendKey('Q', false);
  SendKey('Q', true);
  SendKey(VK_MENU, true);
  SendKey('A', false);
  ASSERT_TRUE(loop.RunUntil([&] { return seen.Count(Kind::kKeyDown) >= 1; }));
  loop.RunUntil([] { return false; }, std::chrono::milliseconds(300));
  ASSERT_EQ(seen.Count(Kind::kKeyDown), 1);
  EXPECT_EQ(seen.events.back().key, static_cast<std::uint32_t>('A'));
  SendKey('A', true);

  SendMouse(MOUSEEVENTF_RIGHTDOWN);
  SendMouse(MOUSEEVENTF_RIGHTUP);
  ASSERT_TRUE(loop.RunUntil([&] { return seen.Count(Kind::kMouseDown) == 1; }));
  EXPECT_EQ(seen.events.back().button, MouseButton::kRight);

  SendMouse(MOUSEEVENTF_MOVE, 5, 3);
  EXPECT_TRUE(loop.RunUntil([&] { return seen.Count(Kind::kMouseMove) >= 1; }));
  EXPECT_EQ(seen.Count(Kind::kKeyUp) + seen.Count(Kind::kMouseUp), 0);
}

TEST(LowLevelInputWatchTest, MovesFasterThanTheLoopComeAsOne) {
  PostedCalls loop;
  Seen seen;
  auto watch = WatchLowLevelInput(loop.post, [&](const NativeEvent& e) { seen.events.push_back(e); });
  ASSERT_NE(watch, nullptr);
  for (int i = 0; i < 20; ++i) SendMouse(MOUSEEVENTF_MOVE, i % 2 == 0 ? 4 : -4, 0);
  // Nothing is run until all were sent: the loop was busy.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(loop.RunUntil([&] { return seen.Count(Kind::kMouseMove) >= 1; }));
  EXPECT_EQ(seen.Count(Kind::kMouseMove), 1);
  // Once that one was taken, the next movement is reported again.
  SendMouse(MOUSEEVENTF_MOVE, 4, 0);
  EXPECT_TRUE(loop.RunUntil([&] { return seen.Count(Kind::kMouseMove) == 2; }));
}

TEST(LowLevelInputWatchTest, OneWatchAtATimeAndNothingAfterItsEnd) {
  PostedCalls loop;
  Seen seen;
  LoopPost none;
  EXPECT_EQ(WatchLowLevelInput(none, [](const NativeEvent&) {}), nullptr) << "no loop attached";

  auto watch = WatchLowLevelInput(loop.post, [&](const NativeEvent& e) { seen.events.push_back(e); });
  ASSERT_NE(watch, nullptr);
  EXPECT_EQ(WatchLowLevelInput(loop.post, [](const NativeEvent&) {}), nullptr);

  // A press posted before the end is not delivered after it.
  SendKey('B', false);
  SendKey('B', true);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  watch.reset();
  loop.RunPosted();
  EXPECT_TRUE(seen.events.empty());

  // The watch can be taken again, and it reports.
  watch = WatchLowLevelInput(loop.post, [&](const NativeEvent& e) { seen.events.push_back(e); });
  ASSERT_NE(watch, nullptr);
  SendKey('C', false);
  SendKey('C', true);
  EXPECT_TRUE(loop.RunUntil([&] { return seen.Count(Kind::kKeyDown) == 1; }));
}

}  // namespace
}  // namespace lanternslide::platform::win32
