#pragma once

#include <deque>
#include <vector>

#include "platform/host_window.h"

namespace lanternslide::platform::headless {

// A host window driven by a script of happenings: each Wait takes the next one, sets the state
// it leaves behind and reports its change. Draws are recorded with the state they met. A Wait
// with the script used up throws std::logic_error, so a routine that would wait for ever ends
// its test instead of hanging it.
class ScriptedHostWindow final : public HostWindow {
 public:
  struct Happening {
    Change change;
    State stateAfter;
  };
  struct Drawn {
    surface::Bitmap picture;
    State state;
  };

  ScriptedHostWindow(surface::Rect bounds, State initial) : bounds_(bounds), state_(initial) {}

  void Script(Change change, State stateAfter) { script_.push_back({change, stateAfter}); }
  // The window takes a new size before the next happening (as a host may before it maps).
  void Resize(surface::Rect bounds) { bounds_ = bounds; }

  State CurrentState() override { return state_; }
  surface::Rect ClientBounds() override {
    return state_ == State::kGone ? surface::Rect{} : bounds_;
  }
  Change Wait() override;
  void Draw(const surface::Bitmap& picture) override { drawn_.push_back({picture, state_}); }

  const std::vector<Drawn>& DrawnPictures() const { return drawn_; }
  int Waits() const { return waits_; }
  bool ScriptUsedUp() const { return script_.empty(); }

 private:
  surface::Rect bounds_;
  State state_;
  std::deque<Happening> script_;
  std::vector<Drawn> drawn_;
  int waits_ = 0;
};

}  // namespace lanternslide::platform::headless
