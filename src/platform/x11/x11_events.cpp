/*
 * Merges X events, wake-ups and termination signals into one blocking wait. Each pass of Wait
 * polls the X connection and an eventfd, which both Wake and the signal handler write to, and
 * Drain passes what Xlib has read through the display's Translate into the caller's list. The
 * signal flag and the descriptor number are process-wide atomics, because a signal handler has no
 * object to reach them through.
 */
#include "platform/x11/x11_events.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace lanternslide::platform::x11 {

namespace {

// The signal handlers only set a flag and write to the wake-up descriptor, both safe inside a
// handler; the loop turns the flag into a kQuit event.
std::atomic<bool> quitRequested{false};
std::atomic<int> signalWakeFd{-1};

extern "C" void OnTerminationSignal(int) {
  quitRequested.store(true);
  const int fd = signalWakeFd.load();
  if (fd >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
  }
}

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

// While a grab is still wanted the loop looks again this often.
constexpr int kGrabRetryMs = 50;

}  // namespace

bool QuitRequested() { return quitRequested.load(); }

X11EventSource::X11EventSource(X11Display& display, Clock& clock)
    : display_(display), clock_(clock) {
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) throw std::runtime_error("cannot make the wake-up descriptor");
  signalWakeFd.store(wakeFd_);
  InstallSignalHandlers();
}

X11EventSource::~X11EventSource() {
  // The handlers stay installed, so the number is withdrawn before the close; a later signal then
  // only sets the flag.
  signalWakeFd.store(-1);
  ::close(wakeFd_);
}

void X11EventSource::Wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void X11EventSource::Drain(std::vector<NativeEvent>& out) {
  ::Display* dpy = display_.Xlib();
  // XPending reads what the connection holds (and flushes what we asked for).
  while (XPending(dpy) > 0) {
    XEvent event;
    XNextEvent(dpy, &event);
    if (auto native = display_.Translate(event)) out.push_back(*native);
  }
}

// Returns true only when the wake-up descriptor ended the wait, and false for events or a passed
// deadline.
bool X11EventSource::Wait(std::optional<std::uint32_t> timeoutMs, std::vector<NativeEvent>& out) {
  display_.ApplyAll();
  const std::size_t before = out.size();
  // Xlib may already hold events in its own queue, for which poll would not report the socket
  // readable, so they are drained before sleeping.
  Drain(out);

  const std::uint32_t start = clock_.Ticks();
  for (;;) {
    if (quitRequested.exchange(false)) out.push_back(NativeEvent::Of(NativeEvent::Kind::kQuit, 0));
    if (out.size() > before) return false;

    int timeout = -1;
    bool last = false;
    if (timeoutMs) {
      // Unsigned subtraction survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 gives
      // 32.
      const std::uint32_t passed = clock_.Ticks() - start;
      last = passed >= *timeoutMs;
      timeout = last ? 0 : static_cast<int>(*timeoutMs - passed);
    }
    if (!last && display_.GrabPending()) {
      // With 120 ms left the poll lasts 50, with 20 left it lasts 20.
      timeout = timeout < 0 ? kGrabRetryMs : std::min(timeout, kGrabRetryMs);
    }

    pollfd fds[2] = {{ConnectionNumber(display_.Xlib()), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout);
    if (ready < 0 && errno != EINTR) throw std::runtime_error("poll failed");
    if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      // One read resets the eventfd's counter, so several wake-ups before it count as one.
      [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &count, sizeof count);
      if (quitRequested.exchange(false))
        out.push_back(NativeEvent::Of(NativeEvent::Kind::kQuit, 0));
      Drain(out);
      return true;
    }
    if (display_.GrabPending()) display_.ApplyAll();
    Drain(out);
    if (last) return false;
  }
}

}  // namespace lanternslide::platform::x11
