#include "platform/x11/x11_message_box.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/x11/x11_errors.h"

namespace lanternslide::platform::x11 {

namespace {

struct Choice {
  const char* label;
  MessageBoxResult result;
};

std::vector<Choice> ChoicesOf(MessageBoxButtons buttons) {
  switch (buttons) {
    case MessageBoxButtons::kOk:
      return {{"OK", MessageBoxResult::kOk}};
    case MessageBoxButtons::kOkCancel:
      return {{"OK", MessageBoxResult::kOk}, {"Cancel", MessageBoxResult::kCancel}};
    case MessageBoxButtons::kYesNo:
      return {{"Yes", MessageBoxResult::kYes}, {"No", MessageBoxResult::kNo}};
  }
  return {{"OK", MessageBoxResult::kOk}};
}

}  // namespace

MessageBoxResult X11MessageBox::Show(std::string_view text, std::string_view caption,
                                     MessageBoxButtons buttons) {
  display_.Suspend();
  struct Resume {
    X11Display& display;
    ~Resume() { display.Resume(); }
  } resume{display_};

  // FLTK puts X error handlers of its own in place when it first connects: one that only
  // warns about protocol errors, and one that ends the program with status 1 when the display
  // goes away, past the show's clean-up. The program's handler for a lost display stays in
  // place, and the protocol errors of FLTK's connection are dropped on that connection.
  const XIOErrorHandler displayLost = XSetIOErrorHandler(nullptr);
  fl_open_display();
  XSetIOErrorHandler(displayLost);
  KeepProtocolErrorsQuiet(fl_display);

  const std::string message(text);
  const std::string title(caption);
  const std::vector<Choice> choices = ChoicesOf(buttons);
  // Closing the box (Escape, the window manager's close) answers with its last button: Cancel,
  // No, or OK when it is the only one.
  MessageBoxResult answer = choices.back().result;

  constexpr int kMargin = 16, kButtonWidth = 90, kButtonHeight = 28, kGap = 10;
  fl_font(FL_HELVETICA, 14);
  int textWidth = 420, textHeight = 0;
  fl_measure(message.c_str(), textWidth, textHeight, 0);
  const int buttonsWidth = static_cast<int>(choices.size()) * (kButtonWidth + kGap) - kGap;
  // A little room beyond the measured text: a label draws inset from its box.
  const int width = std::max({textWidth + 8, buttonsWidth, 280}) + 2 * kMargin;
  const int height = textHeight + kButtonHeight + 3 * kMargin;

  // Centred on the primary screen, where the show runs, not under the (hidden) pointer.
  const surface::Rect primary = display_.PrimaryMonitor();
  Fl_Window window((primary.left + primary.right - width) / 2,
                   (primary.top + primary.bottom - height) / 2, width, height, title.c_str());
  Fl_Box label(kMargin, kMargin, width - 2 * kMargin, textHeight, message.c_str());
  label.align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  label.labelfont(FL_HELVETICA);
  label.labelsize(14);
  std::vector<std::unique_ptr<Fl_Button>> made;
  int x = width - kMargin - buttonsWidth;
  for (std::size_t i = 0; i < choices.size(); ++i, x += kButtonWidth + kGap) {
    const int y = height - kMargin - kButtonHeight;
    // The first button is the default: Return answers it.
    made.push_back(
        i == 0 ? std::make_unique<Fl_Return_Button>(x, y, kButtonWidth, kButtonHeight,
                                                    choices[i].label)
               : std::make_unique<Fl_Button>(x, y, kButtonWidth, kButtonHeight, choices[i].label));
  }
  window.end();
  window.set_modal();

  struct Answered {
    MessageBoxResult* answer;
    MessageBoxResult result;
    Fl_Window* window;
  };
  std::vector<Answered> bindings;
  bindings.reserve(choices.size());
  for (std::size_t i = 0; i < choices.size(); ++i) {
    bindings.push_back({&answer, choices[i].result, &window});
    made[i]->callback(
        [](Fl_Widget*, void* data) {
          auto* bound = static_cast<Answered*>(data);
          *bound->answer = bound->result;
          bound->window->hide();
        },
        &bindings[i]);
  }

  // A termination signal wakes the box's loop through the program's wake-up descriptor; the
  // signal stays pending for the program's own loop.
  const int wakeFd = events_ != nullptr ? events_->WakeDescriptor() : -1;
  if (wakeFd >= 0) {
    Fl::add_fd(
        wakeFd, FL_READ,
        [](int fd, void*) {
          std::uint64_t count = 0;
          [[maybe_unused]] const ssize_t got = ::read(fd, &count, sizeof count);
        },
        nullptr);
  }
  window.show();
  while (window.shown() && !(events_ != nullptr && QuitRequested())) Fl::wait();
  if (wakeFd >= 0) Fl::remove_fd(wakeFd);
  if (window.shown()) {
    answer = choices.back().result;  // as the box's closing answers
    window.hide();
  }
  Fl::flush();
  return answer;
}

}  // namespace lanternslide::platform::x11
