#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "ui/control.h"

namespace lanternslide::ui {

class Timer;

// The caption of the standard error report.
inline constexpr std::string_view kApplicationTitle = "Lanternslide";

// The standard error report: the failure's message in a message box with an OK button, under
// `title`. Application::ShowException shows it; a dialog that runs without the application's
// loop (the setup dialog) shows it itself.
void ShowErrorReport(platform::MessageBoxService& messageBox, std::string_view message,
                     std::string_view title = kApplicationTitle);

// Thrown by Application::Halt to unwind every handler back to Run. It is no std::exception on
// purpose: handlers that catch std::exception let it pass. Never catch it except to rethrow.
struct HaltRequest {
  int exitCode = 0;
};

// The application object: one message loop over the platform's event source. All of it belongs
// to the main thread (the thread that made it) except Synchronize, Wake and PostMessage.
//
// Message order, highest first, taken one at a time:
//   1. calls from worker threads waiting in Synchronize,
//   2. posted messages, in the order posted,
//   3. native input (keys, mouse, close requests), in arrival order,
//   4. paints of windows with a marked area,
//   5. due timers (one message per timer, however late).
// When none of these is pending the loop has gone idle: Run fires OnIdle once and then blocks in
// the event source until a native event, a post, a Synchronize call or the next timer deadline.
class Application {
 public:
  explicit Application(platform::Services services);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  platform::Clock& Clock() const { return services_.clock; }
  platform::Display& Display() const { return services_.display; }
  platform::MessageBoxService& MessageBox() const { return services_.messageBox; }
  std::uint32_t Ticks() const { return services_.clock.Ticks(); }
  bool IsMainThread() const { return std::this_thread::get_id() == mainThread_; }

  // The caption of the error report.
  std::string title{kApplicationTitle};

  // Makes a window the application owns; the first window made is the main window.
  template <class T, class... Args>
  T& CreateWindow(Args&&... args) {
    auto window = std::make_unique<T>(*this, std::forward<Args>(args)...);
    T& result = *window;
    AdoptWindow(std::move(window));
    return result;
  }
  Window* MainWindow() const { return mainWindow_; }
  // The live window with `handle`, or nullptr.
  Window* FindWindow(std::uint32_t handle) const;
  // Destroys one window now (destroy handler first). Not from inside that window's handlers.
  void DestroyWindow(Window& window);

  // Runs the loop until the end request, then shuts down in order; returns the exit code.
  // A Halt anywhere below ends it at once, also with the orderly shutdown.
  int Run();
  // Handles one pending message; with none pending, goes idle (OnIdle, then wait). Returns
  // whether a message was handled.
  bool HandleMessage();
  // Handles every pending message, then returns; callable from inside a handler.
  void ProcessMessages();
  // Blocks until a message is pending or the clock reaches `deadline` (if given); never
  // dispatches anything.
  void WaitMessage(std::optional<std::uint32_t> deadline = std::nullopt);

  // The end request: the loop ends when control next returns to Run.
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  // The immediate end: unwinds to Run, which shuts down in order and returns `exitCode`.
  [[noreturn]] void Halt(int exitCode = 0);
  // Destroys every window, newest first, each after its destroy handler. Run does this itself.
  void Shutdown();

  // Queues `message` for the window with `handle`; dropped if the window is gone by then.
  // Any thread.
  void PostMessage(std::uint32_t handle, const Message& message);
  // Queues a call to run on the main thread in the posted-message order. Any thread.
  void Post(std::function<void()> call);

  // Runs `call` on the main thread and returns when it has run there; a failure inside it is
  // rethrown here. On the main thread it simply runs `call`.
  void Synchronize(const std::function<void()>& call);
  // Main thread: runs the waiting Synchronize calls. Returns whether there were any.
  bool CheckSynchronize();
  // Main thread: blocks, running Synchronize calls as they come, until `done` holds. Whoever
  // makes `done` true from another thread calls NotifySynchronizeWaiters afterwards.
  void WaitWithSynchronize(const std::function<bool()>& done);
  void NotifySynchronizeWaiters();
  // Any thread. Makes a loop that waits for messages look again.
  void Wake() { services_.events.Wake(); }

  // The idle event: fired when the queue has run empty (by Run and HandleMessage, never by
  // ProcessMessages). Leaving `done` true lets the loop wait; false asks for another idle pass.
  std::function<void(bool& done)> OnIdle;

  // The standard error report: shows the failure's message in a message box. A HaltRequest is
  // rethrown instead.
  void HandleException(std::exception_ptr failure);
  void ShowException(std::string_view message);

 private:
  friend class Timer;
  friend class Control;
  friend class Window;

  struct SyncCall {
    const std::function<void()>* call;
    std::exception_ptr failure;
    bool done = false;
  };
  struct Posted {
    std::uint32_t handle = 0;  // 0: a call
    Message message;
    std::function<void()> call;
  };

  void AdoptWindow(std::unique_ptr<Window> window);
  std::uint32_t NextHandle() { return nextHandle_++; }
  // Runs `step`; a failure goes to the error report and the loop goes on.
  void Deliver(const std::function<void()>& step);
  // Takes the native events that are ready, waiting at most `timeoutMs`.
  void PollNative(std::optional<std::uint32_t> timeoutMs);
  // Makes the event source look again after a post, when it may be waiting.
  void WakeForPost();
  bool HasPending();
  bool DispatchOne();
  void DispatchNative(const platform::NativeEvent& event);
  std::optional<std::uint32_t> NextTimerDue() const;  // ms from now
  bool FireDueTimer();
  void ForgetControl(Control& control);
  void Idle();

  platform::Services services_;
  std::thread::id mainThread_;
  bool terminated_ = false;
  bool woken_ = false;  // a Wake was taken up by a poll and not yet acted on
  bool waitingForEvents_ = false;  // the main thread is inside the event source's Wait
  std::uint32_t nextHandle_ = 1;
  std::vector<std::unique_ptr<Window>> windows_;
  Window* mainWindow_ = nullptr;
  std::vector<Timer*> timers_;
  std::deque<platform::NativeEvent> input_;
  std::vector<platform::NativeEvent> nativeBuffer_;
  Control* hovered_ = nullptr;
  Control* captured_ = nullptr;

  std::mutex postMutex_;
  std::deque<Posted> posted_;

  std::mutex syncMutex_;
  std::condition_variable syncChanged_;
  std::deque<SyncCall*> syncCalls_;
};

// A message-based timer: when enabled with a non-zero interval and a handler, it makes one
// timer message every `interval` milliseconds, which the loop handles only when nothing else is
// pending. Changing any of its settings starts the interval afresh.
class Timer {
 public:
  explicit Timer(Application& app);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  std::uint32_t Interval() const { return interval_; }
  void SetInterval(std::uint32_t interval);
  void SetOnTimer(std::function<void(Timer&)> handler);

 private:
  friend class Application;
  bool Running() const { return enabled_ && interval_ != 0 && static_cast<bool>(onTimer_); }
  void Restart();

  Application& app_;
  bool enabled_ = true;
  std::uint32_t interval_ = 1000;
  std::function<void(Timer&)> onTimer_;
  std::uint32_t due_ = 0;  // tick at which the next message is due, while running
};

}  // namespace lanternslide::ui
