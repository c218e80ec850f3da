#include "platform/win32/win32_events.h"

#include <stdexcept>

namespace lanternslide::platform::win32 {

Win32EventSource::Win32EventSource(Clock& clock) : clock_(clock) {
  // Auto-reset: one wait takes one wake-up, as the interface asks.
  wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (wake_ == nullptr) throw std::runtime_error("Cannot create the wake-up event");
}

Win32EventSource::~Win32EventSource() { CloseHandle(wake_); }

void Win32EventSource::Wake() { SetEvent(wake_); }

bool Win32EventSource::DispatchAll() {
  bool quit = false;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      quit = true;
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return quit;
}

bool Win32EventSource::Wait(std::optional<std::uint32_t> timeoutMs, std::vector<NativeEvent>& out) {
  const std::uint32_t start = clock_.Ticks();
  bool woke = false;
  for (;;) {
    if (DispatchAll()) pending_.push_back(NativeEvent::Of(NativeEvent::Kind::kQuit, 0));
    // A wake-up that came meanwhile is taken now, so that a caller which only polled sees it.
    if (WaitForSingleObject(wake_, 0) == WAIT_OBJECT_0) woke = true;
    if (!pending_.empty() || woke) break;
    DWORD wait = INFINITE;
    if (timeoutMs) {
      const std::uint32_t passed = clock_.Ticks() - start;  // wraps as the ticks do
      if (passed >= *timeoutMs) break;
      wait = *timeoutMs - passed;
    }
    // MWMO_INPUTAVAILABLE: messages that arrived before the wait (and were seen by a peek
    // that did not take them) end it too.
    const DWORD result =
        MsgWaitForMultipleObjectsEx(1, &wake_, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (result == WAIT_OBJECT_0) {
      woke = true;
    } else if (result == WAIT_FAILED) {
      throw std::runtime_error("Cannot wait for messages");
    }
  }
  out.insert(out.end(), pending_.begin(), pending_.end());
  pending_.clear();
  return woke;
}

}  // namespace lanternslide::platform::win32
