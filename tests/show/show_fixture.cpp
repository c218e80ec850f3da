/*
 * Turns a recipe into the bytes of a program file and runs the show window on that file under a
 * virtual clock. BuildShow lays the media out behind a few leading bytes, and the ShowRun
 * constructor writes the result to a fresh folder. Start then hands the path and the scripted
 * services to the window, so scripted answers and files beside the program belong before it.
 * RunFor needs a started run: it moves the loop and the clock, and when the program ends it shuts
 * the application down and drops the window pointer.
 */
#include "show/show_fixture.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "package/content_block.h"
#include "package/stream_writer.h"

namespace lanternslide::show::testing {

namespace {

// The virtual clock stands still while messages are handled, so a busy loop would hang the test.
// RunFor gives up at the 10001st message in a row that leaves the clock where it was.
constexpr int kMaxMessagesWithoutTime = 10000;

// The lowest byte goes first: 54 in four bytes becomes 54, 0, 0, 0. The count may not exceed four,
// as a 32-bit value cannot be shifted by 32 or more.
void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The length comes from the view and not from a terminator, so zero bytes inside a content block
// are kept.
void Append(std::vector<std::uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

std::vector<std::uint8_t> MakeBmp(int width, int height,
                                  const std::function<surface::Color(int x, int y)>& pixel) {
  // Bitmap rows are filled up to a multiple of four bytes. A width of 8 gives 24 bytes and needs
  // no filling; a width of 5 gives 15, which becomes 16.
  const int stride = (width * 3 + 3) / 4 * 4;
  const auto dataSize = static_cast<std::uint32_t>(stride * height);
  std::vector<std::uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  // The pixels begin after a 14-byte file header and a 40-byte info header, 54 bytes in all. An 8
  // by 6 picture has 6 rows of 24 bytes, so its file size is 54 + 144 = 198.
  PutLe(out, 54 + dataSize, 4);
  PutLe(out, 0, 4);
  PutLe(out, 54, 4);
  PutLe(out, 40, 4);
  PutLe(out, static_cast<std::uint32_t>(width), 4);
  PutLe(out, static_cast<std::uint32_t>(height), 4);  // positive: bottom-up rows
  PutLe(out, 1, 2);
  PutLe(out, 24, 2);
  PutLe(out, 0, 4);  // BI_RGB
  PutLe(out, dataSize, 4);
  PutLe(out, 2835, 4);
  PutLe(out, 2835, 4);
  PutLe(out, 0, 4);
  PutLe(out, 0, 4);
  // The callback counts y from the top, while the file wants the bottom row first, so the rows are
  // visited backwards.
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const surface::Color c = pixel(x, y);
      // A 24-bit bitmap stores each pixel as blue, green, red.
      out.push_back(surface::BlueOf(c));
      out.push_back(surface::GreenOf(c));
      out.push_back(surface::RedOf(c));
    }
    for (int pad = width * 3; pad < stride; ++pad) out.push_back(0);
  }
  return out;
}

std::vector<std::uint8_t> SolidBmp(int width, int height, surface::Color color) {
  return MakeBmp(width, height, [color](int, int) { return color; });
}

package::TSSFileLocations PhotoSettings() {
  package::TSSFileLocations s;
  s.Ver = "photo";
  s.Interval = 2000;
  s.lExitKeyPress = true;
  s.lExitMouseMove = true;
  s.lExitMouseClick = true;
  s.lShowMouseCursor = false;
  s.lStretch = false;
  return s;
}

std::vector<std::uint8_t> BuildShow(const ShowRecipe& recipe) {
  std::vector<std::uint8_t> program;
  // These seven bytes must be in place before the writer is made, because it is given their number
  // as its starting point.
  Append(program, "player\n");
  package::ContentBlockWriter writer(static_cast<std::int64_t>(program.size()));
  for (std::size_t i = 0; i < recipe.pictures.size(); ++i) {
    writer.AddBitmapPicture("picture" + std::to_string(i) + ".bmp", recipe.pictures[i]);
  }
  for (const auto& sound : recipe.sounds) writer.AddSound(sound.name, sound.bytes);
  for (const auto& movie : recipe.movies) writer.AddFlash(movie.name, movie.bytes);
  std::ostringstream block;
  package::TSSFileLocations written = writer.Write(recipe.settings, block);
  Append(program, block.str());
  // The first block stays in the file, and a second record with its own trailer is added after it.
  // The offset is taken before the record is appended, so the trailer points at the record's first
  // byte.
  if (recipe.tamper) {
    recipe.tamper(written);
    const auto offset = static_cast<std::int32_t>(program.size());
    const std::vector<std::uint8_t> record = package::WriteComponentStream(written);
    program.insert(program.end(), record.begin(), record.end());
    Append(program, package::FormatTrailerField(0));
    Append(program, package::FormatTrailerField(offset));
  }
  return program;
}

ShowRun::ShowRun(const std::vector<std::uint8_t>& program, surface::Rect screen)
    : platform(screen), program_(dir_ / "show.scr") {
  std::ofstream out(program_, std::ios::binary);
  out.write(reinterpret_cast<const char*>(program.data()),
            static_cast<std::streamsize>(program.size()));
  // Closing writes out what is still buffered, so the show finds the whole file when it opens it.
  out.close();
  std::filesystem::create_directory(dir_ / "tmp");
  temp_ = std::make_unique<platform::PrivateTempFolder>((dir_ / "tmp").string());
}

ShowRun::~ShowRun() {
  // The application goes first: its shutdown runs the window's destroy step, which still
  // needs the services and the media folder.
  try {
    app_.reset();
  } catch (const ui::HaltRequest&) {
  }
}

void ShowRun::WriteBeside(const std::string& name, const std::string& contents) const {
  // Binary mode keeps line ends and Windows-1252 bytes exactly as the test gives them.
  std::ofstream out(program_.parent_path() / name, std::ios::binary);
  out << contents;
}

void ShowRun::Start() {
  app_ = std::make_unique<ui::Application>(platform.GetServices());
  ShowEnvironment environment{
      screenSaver, media, text, temp_->Path(), program_, random, "https://example.org/player"};
  form_ = &app_->CreateWindow<TfrmScrn>(environment);
  // The id is kept apart from the window, so that Screen can still look up the record after the
  // window is gone.
  nativeId_ = form_->NativeId();
  // The handler is set before the window is shown, so the first transition is recorded too. It
  // copies two sample pixels at once and does not hold on to the picture.
  form_->PShow().OnComplete = [this](transitions::TCustomTransitionPlayer& player) {
    const surface::Bitmap* picture = player.Picture();
    Transition t;
    t.style = player.style;
    // Without a picture both colours stay 0. For an 8 by 6 picture the samples are the pixels (4,
    // 3) and (4, 5).
    if (picture != nullptr && !picture->IsEmpty()) {
      t.centre = picture->PixelAt(picture->Width() / 2, picture->Height() / 2);
      t.bottom = picture->PixelAt(picture->Width() / 2, picture->Height() - 1);
    }
    transitions.push_back(t);
  };
  form_->Show();
  TfrmScrn* form = form_;
  // The activation is only queued here; it runs with the first RunFor.
  app_->Post([form] { form->FormActivate(); });
}

void ShowRun::RunFor(std::uint32_t ms) {
  // A run that has ended ignores further calls, so a test may go on calling RunFor without asking
  // first.
  if (ended_) return;
  const std::uint32_t target = platform.clock.Ticks() + ms;
  // A marker event for no window: the loop's waits end by the target at the latest.
  platform.events.Script(ms, platform::NativeEvent::Of(platform::NativeEvent::Kind::kExpose, 0));
  try {
    // A loop that keeps handling messages without ever letting the clock move is busy for
    // good: a screen saver must wait between its steps.
    int spinning = 0;
    // The signed difference keeps working when the 32-bit tick count wraps. From 0xFFFFFFF0, 100
    // ms lead to 0x54, and the difference is -100, so the loop still runs.
    while (!app_->Terminated() && static_cast<std::int32_t>(platform.clock.Ticks() - target) < 0) {
      const std::uint32_t before = platform.clock.Ticks();
      app_->HandleMessage();
      spinning = platform.clock.Ticks() == before ? spinning + 1 : 0;
      if (spinning > kMaxMessagesWithoutTime) {
        ADD_FAILURE() << "the loop handles message after message without waiting";
        break;
      }
    }
    // The loop stops as soon as the clock reaches the target, so messages due at that very moment
    // are handled here.
    if (!app_->Terminated()) app_->ProcessMessages();
  } catch (const ui::HaltRequest&) {
    halted_ = true;
  }
  if (halted_ || app_->Terminated()) {
    ended_ = true;
    app_->Shutdown();
    // Shutdown destroys the window, so the pointer is cleared and Form throws from then on.
    form_ = nullptr;
  }
}

// This only queues the event. Delays count from the current clock, so two calls in a row with 10
// and 20 arrive 10 ms apart, once RunFor gets that far.
void ShowRun::Script(std::uint32_t delayMs, const platform::NativeEvent& event) {
  platform.events.Script(delayMs, event);
}

// The event is addressed to the saved window id, which is 0 until Start has run.
void ShowRun::KeyDown(std::uint32_t delayMs, std::uint32_t key) {
  Script(delayMs,
         platform::NativeEvent::Key(platform::NativeEvent::Kind::kKeyDown, nativeId_, key));
}

void ShowRun::MouseMove(std::uint32_t delayMs, int x, int y) {
  Script(delayMs,
         platform::NativeEvent::Mouse(platform::NativeEvent::Kind::kMouseMove, nativeId_, {x, y}));
}

void ShowRun::MouseDown(std::uint32_t delayMs, int x, int y) {
  Script(delayMs,
         platform::NativeEvent::Mouse(platform::NativeEvent::Kind::kMouseDown, nativeId_, {x, y}));
}

TfrmScrn& ShowRun::Form() const {
  if (form_ == nullptr) throw std::logic_error("the show window is gone: the program has ended");
  return *form_;
}

const platform::headless::MemoryWindowRecord& ShowRun::Screen() const {
  return *platform.display.Find(nativeId_);
}

std::vector<std::string> ShowRun::TempFiles() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(TempFolder())) {
    names.push_back(entry.path().filename().string());
  }
  // The order of a directory listing is unspecified, so the names are sorted to let tests compare
  // them with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ShowRun::Messages() const {
  std::vector<std::string> texts;
  for (const auto& shown : platform.messageBox.History()) texts.push_back(shown.text);
  return texts;
}

}  // namespace lanternslide::show::testing
