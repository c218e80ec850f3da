#pragma once

namespace lanternslide::platform::win32 {

// While it lives, the console the program writes to (if any) shows its text as UTF-8, the
// tool's own encoding, so that file names outside the console's code page read right; the
// console's own output code page is put back when it goes, since the console outlives the
// program. Output to a file or a pipe is bytes as written either way.
class Utf8Console final {
 public:
  Utf8Console();
  ~Utf8Console();
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  unsigned int previous_;  // 0 when nothing was changed
};

}  // namespace lanternslide::platform::win32
