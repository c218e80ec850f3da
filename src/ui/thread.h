#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <stop_token>
#include <thread>

#include "ui/application.h"

namespace lanternslide::ui {

// Scheduling hint for a worker thread. The portable threads behind it take no priority, so it is
// kept for the caller to read back and otherwise ignored.
enum class ThreadPriority : std::uint8_t {
  tpIdle,
  tpLowest,
  tpLower,
  tpNormal,
  tpHigher,
  tpHighest,
  tpTimeCritical
};

// A worker thread that belongs to the main thread's application: it runs `body`, then has the end
// handler run on the main thread (through Synchronize) and ends. It starts running at once; when
// the system cannot start it, the constructor throws std::system_error and nothing runs.
// The object belongs to the main thread; destroying it asks the body to end and waits for it.
class Thread {
 public:
  using Body = std::function<void(Thread&)>;

  Thread(Application& app, Body body, std::function<void()> onTerminate,
         ThreadPriority priority = ThreadPriority::tpNormal);
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Any thread. Asks the body to end; Sleep returns at once from then on.
  void Terminate() { worker_.request_stop(); }
  // Any thread. Whether the body has been asked to end.
  bool Terminated() const { return worker_.get_stop_token().stop_requested(); }
  // Main thread. Blocks until the body and the end handler have run, running the thread's (and
  // any other) Synchronize calls meanwhile, so the two threads never wait for each other.
  void WaitFor();
  // Any thread. Whether the end handler has run and the thread is about to end.
  bool Finished() const { return finished_.load(); }
  ThreadPriority Priority() const { return priority_; }
  // The failure the body ended with, if any (read after the end).
  std::exception_ptr FatalException() const { return fatal_; }

  // Worker thread. Runs `call` on the main thread and waits for it.
  void Synchronize(const std::function<void()>& call) { app_.Synchronize(call); }
  // Worker thread. Sleeps on the application's clock until `milliseconds` have passed or the
  // thread is asked to end.
  void Sleep(std::uint32_t milliseconds) {
    app_.Clock().SleepFor(milliseconds, worker_.get_stop_token());
  }
  Application& App() const { return app_; }

 private:
  // The worker's whole life: the body, then the end handler on the main thread.
  void Run();

  Application& app_;
  Body body_;
  std::function<void()> onTerminate_;
  ThreadPriority priority_;
  std::exception_ptr fatal_;
  std::atomic<bool> finished_{false};
  std::jthread worker_;  // last: starts after everything above is ready
};

}  // namespace lanternslide::ui
