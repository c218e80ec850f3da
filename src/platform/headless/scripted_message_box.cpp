/*
 * Records each box before choosing its answer. A scripted answer is returned without a check
 * against the buttons shown, so answers must be queued in the order the boxes will appear.
 */
#include "platform/headless/scripted_message_box.h"

namespace lanternslide::platform::headless {

MessageBoxResult ScriptedMessageBox::Show(std::string_view text, std::string_view caption,
                                          MessageBoxButtons buttons) {
  shown_.push_back(Shown{std::string(text), std::string(caption), buttons});
  if (!answers_.empty()) {
    const MessageBoxResult answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  return buttons == MessageBoxButtons::kYesNo ? MessageBoxResult::kYes : MessageBoxResult::kOk;
}

}  // namespace lanternslide::platform::headless
