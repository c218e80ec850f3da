#pragma once

#include "platform/headless/memory_display.h"
#include "platform/headless/scripted_events.h"
#include "platform/headless/scripted_message_box.h"
#include "platform/headless/virtual_clock.h"
#include "platform/platform.h"

namespace lanternslide::platform::headless {

// The whole headless backend in one object: a test makes one per application it runs.
class HeadlessPlatform {
 public:
  explicit HeadlessPlatform(surface::Rect screen = {0, 0, 1024, 768}, std::uint32_t startTicks = 0)
      : clock(startTicks), events(clock), display(screen) {}
  HeadlessPlatform(const HeadlessPlatform&) = delete;
  HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;

  Services GetServices() { return Services{clock, events, display, messageBox}; }

  VirtualClock clock;
  ScriptedEventSource events;
  MemoryDisplay display;
  ScriptedMessageBox messageBox;
};

}  // namespace lanternslide::platform::headless
