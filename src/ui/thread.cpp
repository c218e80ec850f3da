#include "ui/thread.h"

namespace lanternslide::ui {

namespace {

// The worker is counted as running before it starts, so a clock that waits for running workers
// cannot move first. The count is taken while the members are initialised: assigning the
// running thread to its member afterwards would race with the worker reading its stop token.
Application& CountWorker(Application& app) {
  app.Clock().WorkerRunning();
  return app;
}

}  // namespace

Thread::Thread(Application& app, Body body, std::function<void()> onTerminate,
               ThreadPriority priority) try
    : app_(CountWorker(app)),
      body_(std::move(body)),
      onTerminate_(std::move(onTerminate)),
      priority_(priority),
      worker_([this](std::stop_token) { Run(); }) {
} catch (...) {
  // The thread could not be started (the failure goes on to the caller). Without this the count
  // would never drop, and a clock waiting for running workers would stand still for good.
  app.Clock().WorkerWaiting();
}

void Thread::Run() {
  try {
    body_(*this);
  } catch (...) {
    fatal_ = std::current_exception();
  }
  if (onTerminate_) {
    try {
      app_.Synchronize(onTerminate_);
    } catch (...) {
      // The end handler reports its own failures on the main thread; nothing is left here to
      // tell.
    }
  }
  // A loop waiting for this thread to end is woken before the thread stops counting as
  // running: a clock that moves only while no worker runs cannot move in between, so the loop
  // sees the end at the tick the work ended.
  finished_.store(true);
  app_.NotifySynchronizeWaiters();
  app_.Wake();
  app_.Clock().WorkerWaiting();
}

Thread::~Thread() {
  Terminate();
  WaitFor();
}

void Thread::WaitFor() {
  if (!worker_.joinable()) return;
  app_.WaitWithSynchronize([this] { return finished_.load(); });
  worker_.join();
}

}  // namespace lanternslide::ui
