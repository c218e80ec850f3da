#include "ui/application.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace lanternslide::ui {

using platform::NativeEvent;

namespace {

// Whether tick `due` has been reached at tick `now`, on a counter that wraps at 2^32: deadlines
// lie less than 2^31 ms (24 days) ahead.
bool Reached(std::uint32_t now, std::uint32_t due) {
  return static_cast<std::int32_t>(now - due) >= 0;
}

}  // namespace

Application::Application(platform::Services services)
    : services_(services), mainThread_(std::this_thread::get_id()) {}

Application::~Application() { Shutdown(); }

void Application::AdoptWindow(std::unique_ptr<Window> window) {
  if (mainWindow_ == nullptr) mainWindow_ = window.get();
  windows_.push_back(std::move(window));
}

Window* Application::FindWindow(std::uint32_t handle) const {
  for (const auto& w : windows_) {
    if (w->Handle() == handle) return w.get();
  }
  return nullptr;
}

void Application::DestroyWindow(Window& window) {
  const auto it = std::find_if(windows_.begin(), windows_.end(),
                               [&](const auto& w) { return w.get() == &window; });
  if (it == windows_.end()) return;
  Deliver([&] { window.Destroying(); });
  std::unique_ptr<Window> owned = std::move(*it);
  windows_.erase(it);
  if (mainWindow_ == &window) mainWindow_ = nullptr;
  owned.reset();
}

void Application::Shutdown() {
  while (!windows_.empty()) {
    Window& newest = *windows_.back();
    try {
      DestroyWindow(newest);
    } catch (const HaltRequest&) {
      // Already ending; finish the shutdown.
    }
  }
}

int Application::Run() {
  int exitCode = 0;
  try {
    while (!terminated_) HandleMessage();
  } catch (const HaltRequest& halt) {
    exitCode = halt.exitCode;
  }
  Shutdown();
  return exitCode;
}

void Application::Halt(int exitCode) { throw HaltRequest{exitCode}; }

bool Application::HandleMessage() {
  if (DispatchOne()) return true;
  Idle();
  return false;
}

void Application::ProcessMessages() {
  while (DispatchOne()) {
  }
}

void Application::Idle() {
  bool done = true;
  if (OnIdle) Deliver([&] { OnIdle(done); });
  if (done) WaitMessage();
}

void Application::WaitMessage(std::optional<std::uint32_t> deadline) {
  for (;;) {
    // Something asked the loop to look again while it was busy (a worker that ended, a post
    // from another thread): that look is this return.
    if (std::exchange(woken_, false)) return;
    if (HasPending()) return;
    const std::uint32_t now = Ticks();
    std::optional<std::uint32_t> timeout = NextTimerDue();
    if (timeout && *timeout == 0) return;  // a timer message is ready
    if (deadline) {
      if (Reached(now, *deadline)) return;
      const std::uint32_t left = *deadline - now;
      timeout = timeout ? std::min(*timeout, left) : left;
    }
    PollNative(timeout);
    if (!input_.empty() || HasPending()) return;
    if (deadline && Reached(Ticks(), *deadline)) return;
    // Otherwise a timer came due, or the wait was woken: look again.
    const std::optional<std::uint32_t> timer = NextTimerDue();
    if (timer && *timer == 0) return;
  }
}

void Application::WakeForPost() {
  // From the main thread only while the event source waits: a post made as it reads its events
  // (a whole-screen input watch hands over what the connection brought) must not wait for the
  // next timer. Any other post from the main thread is seen before the loop waits again.
  if (!IsMainThread() || waitingForEvents_) services_.events.Wake();
}

void Application::PollNative(std::optional<std::uint32_t> timeoutMs) {
  nativeBuffer_.clear();
  struct Waiting {
    bool& flag;
    explicit Waiting(bool& f) : flag(f) { flag = true; }
    ~Waiting() { flag = false; }
  } waiting(waitingForEvents_);
  if (services_.events.Wait(timeoutMs, nativeBuffer_)) woken_ = true;
  input_.insert(input_.end(), nativeBuffer_.begin(), nativeBuffer_.end());
}

bool Application::HasPending() {
  {
    std::lock_guard lock(syncMutex_);
    if (!syncCalls_.empty()) return true;
  }
  {
    std::lock_guard lock(postMutex_);
    if (!posted_.empty()) return true;
  }
  if (!input_.empty()) return true;
  return std::any_of(windows_.begin(), windows_.end(),
                     [](const auto& w) { return w->Visible() && !w->InvalidArea().IsEmpty(); });
}

bool Application::DispatchOne() {
  if (CheckSynchronize()) return true;

  std::optional<Posted> post;
  {
    std::lock_guard lock(postMutex_);
    if (!posted_.empty()) {
      post = std::move(posted_.front());
      posted_.pop_front();
    }
  }
  if (post) {
    if (post->handle == 0) {
      Deliver(post->call);
    } else if (Window* w = FindWindow(post->handle)) {
      Deliver([&] { w->HandleMessage(post->message); });
    }
    return true;
  }

  if (input_.empty()) PollNative(0);
  if (!input_.empty()) {
    const NativeEvent event = input_.front();
    input_.pop_front();
    Deliver([&] { DispatchNative(event); });
    return true;
  }

  for (const auto& w : windows_) {
    if (w->Visible() && !w->InvalidArea().IsEmpty()) {
      Window* window = w.get();
      Deliver([&] { window->PaintInvalid(); });
      return true;
    }
  }

  return FireDueTimer();
}

void Application::Deliver(const std::function<void()>& step) {
  try {
    step();
  } catch (const HaltRequest&) {
    throw;
  } catch (...) {
    HandleException(std::current_exception());
  }
}

void Application::HandleException(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const HaltRequest&) {
    throw;
  } catch (const std::exception& e) {
    ShowException(e.what());
  } catch (...) {
    ShowException("Unknown failure");
  }
}

void ShowErrorReport(platform::MessageBoxService& messageBox, std::string_view message,
                     std::string_view title) {
  messageBox.Show(message, title, platform::MessageBoxButtons::kOk);
}

void Application::ShowException(std::string_view message) {
  ShowErrorReport(services_.messageBox, message, title);
}

void Application::DispatchNative(const NativeEvent& event) {
  using Kind = NativeEvent::Kind;
  if (event.kind == Kind::kQuit) Halt(0);
  Window* window = nullptr;
  for (const auto& w : windows_) {
    if (w->NativeId() == event.window) window = w.get();
  }
  if (window == nullptr) return;
  switch (event.kind) {
    case Kind::kKeyDown:
      window->KeyDown(event.key);
      return;
    case Kind::kKeyUp:
      window->KeyUp(event.key);
      return;
    case Kind::kExpose:
      window->MarkInvalid(event.area);
      return;
    case Kind::kResize:
      window->SetClientSize(event.area.Width(), event.area.Height());
      return;
    case Kind::kCloseRequest:
      window->Close();
      return;
    case Kind::kQuit:
      return;
    case Kind::kMouseMove:
    case Kind::kMouseDown:
    case Kind::kMouseUp:
      break;
  }
  // A pressed button keeps the mouse with the control it went down on until it is released.
  Control* target = captured_ != nullptr ? captured_ : window->ControlAt(event.position);
  if (&target->OwnerWindow() != window) target = window->ControlAt(event.position);
  if (event.kind == Kind::kMouseMove && target != hovered_) {
    Control* left = hovered_;
    hovered_ = target;
    if (left != nullptr) left->MouseLeave();
    // The leave handler may have hidden or destroyed the new target.
    if (hovered_ != target) return;
    target->MouseEnter();
    if (hovered_ != target) return;
  }
  const surface::Point at = target->OffsetInWindow();
  const surface::Point p{event.position.x - at.x, event.position.y - at.y};
  switch (event.kind) {
    case Kind::kMouseMove:
      target->MouseMove(p);
      break;
    case Kind::kMouseDown:
      captured_ = target;
      target->MouseDown(event.button, p);
      break;
    case Kind::kMouseUp:
      captured_ = nullptr;
      target->MouseUp(event.button, p);
      break;
    default:
      break;
  }
}

void Application::ForgetControl(Control& control) {
  if (hovered_ == &control) hovered_ = nullptr;
  if (captured_ == &control) captured_ = nullptr;
}

void Application::PostMessage(std::uint32_t handle, const Message& message) {
  {
    std::lock_guard lock(postMutex_);
    posted_.push_back(Posted{handle, message, {}});
  }
  WakeForPost();
}

void Application::Post(std::function<void()> call) {
  {
    std::lock_guard lock(postMutex_);
    posted_.push_back(Posted{0, {}, std::move(call)});
  }
  WakeForPost();
}

// ---- Synchronize

void Application::Synchronize(const std::function<void()>& call) {
  if (IsMainThread()) {
    call();
    return;
  }
  SyncCall request{&call, nullptr, false};
  {
    std::unique_lock lock(syncMutex_);
    syncCalls_.push_back(&request);
    syncChanged_.notify_all();
  }
  services_.events.Wake();
  services_.clock.WorkerWaiting();
  {
    std::unique_lock lock(syncMutex_);
    syncChanged_.wait(lock, [&] { return request.done; });
  }
  if (request.failure) std::rethrow_exception(request.failure);
}

bool Application::CheckSynchronize() {
  bool ran = false;
  for (;;) {
    SyncCall* request = nullptr;
    {
      std::lock_guard lock(syncMutex_);
      if (syncCalls_.empty()) return ran;
      request = syncCalls_.front();
      syncCalls_.pop_front();
    }
    ran = true;
    std::optional<HaltRequest> halt;
    try {
      (*request->call)();
    } catch (const HaltRequest& h) {
      // The program ends: the worker is released with a failure of its own, and the halt goes
      // on unwinding the main thread.
      halt = h;
      request->failure = std::make_exception_ptr(std::runtime_error("Application halted"));
    } catch (...) {
      request->failure = std::current_exception();
    }
    // The worker runs again from here: counted now, before this thread can let the clock move.
    services_.clock.WorkerRunning();
    {
      std::lock_guard lock(syncMutex_);
      request->done = true;
    }
    syncChanged_.notify_all();
    if (halt) throw *halt;
  }
}

void Application::WaitWithSynchronize(const std::function<bool()>& done) {
  for (;;) {
    CheckSynchronize();
    std::unique_lock lock(syncMutex_);
    syncChanged_.wait(lock, [&] { return done() || !syncCalls_.empty(); });
    if (syncCalls_.empty() && done()) return;
  }
}

void Application::NotifySynchronizeWaiters() {
  { std::lock_guard lock(syncMutex_); }
  syncChanged_.notify_all();
}

// ---- Timers

std::optional<std::uint32_t> Application::NextTimerDue() const {
  std::optional<std::uint32_t> best;
  const std::uint32_t now = Ticks();
  for (const Timer* t : timers_) {
    if (!t->Running()) continue;
    const std::uint32_t left = Reached(now, t->due_) ? 0 : t->due_ - now;
    if (!best || left < *best) best = left;
  }
  return best;
}

bool Application::FireDueTimer() {
  const std::uint32_t now = Ticks();
  Timer* due = nullptr;
  for (Timer* t : timers_) {
    if (t->Running() && Reached(now, t->due_) &&
        (due == nullptr || static_cast<std::int32_t>(t->due_ - due->due_) < 0)) {
      due = t;
    }
  }
  if (due == nullptr) return false;
  // Periods missed while the loop was busy make no extra messages: the next one is due on the
  // first period boundary still ahead.
  do {
    due->due_ += due->interval_;
  } while (Reached(now, due->due_));
  auto handler = due->onTimer_;
  Deliver([&] { handler(*due); });
  return true;
}

Timer::Timer(Application& app) : app_(app) {
  app_.timers_.push_back(this);
  Restart();
}

Timer::~Timer() {
  auto& timers = app_.timers_;
  timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

void Timer::Restart() { due_ = app_.Ticks() + interval_; }

void Timer::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Restart();
}

void Timer::SetInterval(std::uint32_t interval) {
  if (interval_ == interval) return;
  interval_ = interval;
  Restart();
}

void Timer::SetOnTimer(std::function<void(Timer&)> handler) {
  onTimer_ = std::move(handler);
  Restart();
}

}  // namespace lanternslide::ui
