#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog.h"

namespace lanternslide::platform::headless {

// A dialog without a toolkit: it keeps what it is told (widgets, texts, check states, the
// caption, the pointer shape) and plays the user from a script. Run calls the handlers for the
// scripted actions in order until Close is called; when the script runs out first, the user has
// closed the window another way and Run returns.
class ScriptedDialog final : public Dialog {
 public:
  struct Widget {
    WidgetLayout layout;
    std::string text;
    bool checked = false;
  };
  enum class Action : std::uint8_t { kClick, kPointerEnter, kPointerLeave };

  ScriptedDialog(int width, int height, surface::Color background)
      : width_(width), height_(height), background_(background) {}

  WidgetId Add(const WidgetLayout& layout) override;
  void SetCaption(std::string_view text) override { caption_ = text; }
  std::string Caption() const override { return caption_; }
  void SetText(WidgetId id, std::string_view text) override { At(id).text = text; }
  std::string Text(WidgetId id) const override { return At(id).text; }
  void SetChecked(WidgetId id, bool checked) override { At(id).checked = checked; }
  bool Checked(WidgetId id) const override { return At(id).checked; }
  void SetPointer(PointerShape shape) override { pointer_ = shape; }
  void Run(Handlers handlers) override;
  void Close() override { closed_ = true; }

  // A user's action; a click on a check box toggles it before the handler runs.
  void Script(Action action, WidgetId id) { script_.push_back({action, id}); }

  const Widget& At(WidgetId id) const;
  Widget& At(WidgetId id);
  const std::vector<Widget>& Widgets() const { return widgets_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  surface::Color Background() const { return background_; }
  PointerShape Pointer() const { return pointer_; }
  bool WasRun() const { return run_; }
  bool Closed() const { return closed_; }

 private:
  struct Step {
    Action action;
    WidgetId id;
  };
  int width_, height_;
  surface::Color background_;
  std::vector<Widget> widgets_;
  std::string caption_;
  PointerShape pointer_ = PointerShape::kDefault;
  std::deque<Step> script_;
  bool run_ = false;
  bool closed_ = false;
};

// Makes scripted dialogs and keeps the last one made for the test to drive and look at.
class ScriptedDialogFactory final : public DialogFactory {
 public:
  std::unique_ptr<Dialog> CreateDialog(int width, int height, surface::Color background) override;
  ScriptedDialog* Last() const { return last_; }

 private:
  ScriptedDialog* last_ = nullptr;
};

}  // namespace lanternslide::platform::headless
