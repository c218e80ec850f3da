/*
 * Stores widgets in a vector whose positions give their ids, and replays queued user actions
 * through the caller's handlers. Handlers run inside Run, so they may change widgets, queue more
 * steps or call Close, which takes effect before the next step.
 */
#include "platform/headless/scripted_dialog.h"

#include <stdexcept>

namespace lanternslide::platform::headless {

// The id is the count after the insertion, so the first widget gets 1 and 0 can mean no parent.
// Adding may move the widgets, so don't keep references from At across it.
WidgetId ScriptedDialog::Add(const WidgetLayout& layout) {
  if (layout.parent != 0) At(layout.parent);  // the parent must exist
  widgets_.push_back({layout, layout.text, false});
  return static_cast<WidgetId>(widgets_.size());
}

const ScriptedDialog::Widget& ScriptedDialog::At(WidgetId id) const {
  if (id <= 0 || static_cast<std::size_t>(id) > widgets_.size()) {
    throw std::out_of_range("no widget with this id");
  }
  return widgets_[static_cast<std::size_t>(id) - 1];
}

ScriptedDialog::Widget& ScriptedDialog::At(WidgetId id) {
  return const_cast<Widget&>(static_cast<const ScriptedDialog&>(*this).At(id));
}

void ScriptedDialog::Run(Handlers handlers) {
  run_ = true;
  closed_ = false;
  while (!closed_ && !script_.empty()) {
    // Copied before the pop, which destroys the queued element. Steps left after Close stay queued
    // for the next Run.
    const Step step = script_.front();
    script_.pop_front();
    switch (step.action) {
      case Action::kClick:
        if (At(step.id).layout.kind == WidgetKind::kCheckBox) At(step.id).checked ^= true;
        if (handlers.onClick) handlers.onClick(step.id);
        break;
      case Action::kPointerEnter:
        if (handlers.onPointerEnter) handlers.onPointerEnter(step.id);
        break;
      case Action::kPointerLeave:
        if (handlers.onPointerLeave) handlers.onPointerLeave(step.id);
        break;
    }
  }
}

std::unique_ptr<Dialog> ScriptedDialogFactory::CreateDialog(int width, int height,
                                                            surface::Color background) {
  auto dialog = std::make_unique<ScriptedDialog>(width, height, background);
  // Not owned: the pointer is valid only while the caller keeps the dialog.
  last_ = dialog.get();
  return dialog;
}

}  // namespace lanternslide::platform::headless
