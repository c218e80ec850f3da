#pragma once

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/message_box.h"

namespace lanternslide::platform {

// The services the application object runs on, handed over by whoever picked the backend
// (the program's entry point, a test, the renderer tool). Not owned; they outlive the
// application that uses them.
struct Services {
  Clock& clock;
  EventSource& events;
  Display& display;
  MessageBoxService& messageBox;
};

}  // namespace lanternslide::platform
