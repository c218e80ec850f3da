#pragma once

#include <cstdint>
#include <string_view>

namespace lanternslide::platform {

enum class MessageBoxButtons : std::uint8_t { kOk, kOkCancel, kYesNo };
enum class MessageBoxResult : std::uint8_t { kOk, kCancel, kYes, kNo };

// Modal message boxes.
class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;

  // Main thread. Shows `text` under `caption` and blocks until the user answers.
  virtual MessageBoxResult Show(std::string_view text, std::string_view caption,
                                MessageBoxButtons buttons) = 0;
};

}  // namespace lanternslide::platform
