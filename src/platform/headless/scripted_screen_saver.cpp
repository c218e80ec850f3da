/*
 * Answers password checks from a queue and passes fed events to a handler in a shared slot. The
 * service and the watch object both hold the slot, so either may be destroyed first.
 */
#include "platform/headless/scripted_screen_saver.h"

namespace lanternslide::platform::headless {

namespace {

class ScriptedWatch final : public InputWatch {
 public:
  explicit ScriptedWatch(std::shared_ptr<std::function<void(const NativeEvent&)>> slot)
      : slot_(std::move(slot)) {}
  // Empties the function but keeps the slot, so Watching turns false and later fed events are
  // ignored.
  ~ScriptedWatch() override { *slot_ = nullptr; }
  ScriptedWatch(const ScriptedWatch&) = delete;
  ScriptedWatch& operator=(const ScriptedWatch&) = delete;

 private:
  std::shared_ptr<std::function<void(const NativeEvent&)>> slot_;
};

}  // namespace

bool ScriptedScreenSaver::VerifyPassword() {
  ++checks_;
  if (answers_.empty()) return true;
  const bool allow = answers_.front();
  answers_.pop_front();
  return allow;
}

std::unique_ptr<InputWatch> ScriptedScreenSaver::WatchInput(
    std::function<void(const NativeEvent&)> onInput) {
  *watch_ = std::move(onInput);
  return std::make_unique<ScriptedWatch>(watch_);
}

void ScriptedScreenSaver::FeedInput(const NativeEvent& event) {
  if (*watch_) {
    auto call = *watch_;  // the watch may be removed by its own callback
    call(event);
  }
}

// Nothing is opened; the address is recorded and success reported.
bool ScriptedScreenSaver::OpenAddress(std::string_view address) {
  opened_.emplace_back(address);
  return true;
}

}  // namespace lanternslide::platform::headless
