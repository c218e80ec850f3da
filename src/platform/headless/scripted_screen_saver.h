#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/screen_saver.h"

namespace lanternslide::platform::headless {

// Screen-saver services for tests: password answers from a script (allow when it is used up),
// the running flag and the opened addresses recorded, and an input watch that the test feeds.
class ScriptedScreenSaver final : public ScreenSaverServices {
 public:
  bool VerifyPassword() override;
  void SetScreenSaverRunning(bool running) override { running_ = running; }
  std::unique_ptr<InputWatch> WatchInput(std::function<void(const NativeEvent&)> onInput) override;
  bool OpenAddress(std::string_view address) override;

  void ScriptPassword(bool allow) { answers_.push_back(allow); }
  int PasswordChecks() const { return checks_; }
  bool Running() const { return running_; }
  // Whether a watch is held now.
  bool Watching() const { return static_cast<bool>(*watch_); }
  // Hands `event` to the watch, if one is held (as the loop would).
  void FeedInput(const NativeEvent& event);
  const std::vector<std::string>& OpenedAddresses() const { return opened_; }

 private:
  std::deque<bool> answers_;
  int checks_ = 0;
  bool running_ = false;
  // Shared with the watch object, which clears it when destroyed.
  std::shared_ptr<std::function<void(const NativeEvent&)>> watch_ =
      std::make_shared<std::function<void(const NativeEvent&)>>();
  std::vector<std::string> opened_;
};

}  // namespace lanternslide::platform::headless
