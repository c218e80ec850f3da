#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace lanternslide::platform::headless {

// Records every message box and answers from a script; with the script used up it answers with
// the first button (OK or Yes), as a user pressing Enter would.
class ScriptedMessageBox final : public MessageBoxService {
 public:
  struct Shown {
    std::string text;
    std::string caption;
    MessageBoxButtons buttons;
  };

  MessageBoxResult Show(std::string_view text, std::string_view caption,
                        MessageBoxButtons buttons) override;

  void ScriptAnswer(MessageBoxResult answer) { answers_.push_back(answer); }
  const std::vector<Shown>& History() const { return shown_; }

 private:
  std::deque<MessageBoxResult> answers_;
  std::vector<Shown> shown_;
};

}  // namespace lanternslide::platform::headless
