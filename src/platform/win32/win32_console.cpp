#include "platform/win32/win32_console.h"

#include <windows.h>

#include <cstdio>

namespace lanternslide::platform::win32 {

Utf8Console::Utf8Console() : previous_(GetConsoleOutputCP()) {
  // No console (a program started without one): GetConsoleOutputCP gives 0 and nothing is set.
  if (previous_ == 0 || previous_ == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) previous_ = 0;
}

Utf8Console::~Utf8Console() {
  if (previous_ == 0) return;
  // What is still buffered reaches the console while it reads UTF-8.
  std::fflush(nullptr);
  SetConsoleOutputCP(previous_);
}

}  // namespace lanternslide::platform::win32
