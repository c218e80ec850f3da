/*
 * A first loop waits until the host is viewable, the picture is then rendered once into a bitmap,
 * and a second loop redraws that bitmap on exposure until the host is no longer viewable.
 */
#include "app/preview.h"

#include "package/byte_source.h"
#include "package/content_block.h"

namespace lanternslide::app {

using State = platform::HostWindow::State;
using Change = platform::HostWindow::Change;

void RunPreview(platform::HostWindow& host, const std::filesystem::path& programPath) {
  // Waiting for the host.
  for (;;) {
    // Testing before waiting lets a host that is already viewable or gone pass without blocking.
    const State state = host.CurrentState();
    if (state == State::kGone) return;
    if (state == State::kViewable) break;
    host.Wait();
  }
  const surface::Rect bounds = host.ClientBounds();

  surface::Bitmap likeness;
  {
    package::FileSource file(programPath);
    const std::optional<std::int32_t> blockSize = package::ReadBlockSize(file);
    if (!blockSize) return;
    const std::unique_ptr<package::TImage> record =
        package::ReadPictureRecord(file, package::BlockStart(file, *blockSize));
    const package::TPicture& graphic = record->Picture;
    if (!graphic.IsEmpty() && !bounds.IsEmpty()) {
      likeness = graphic.Render(bounds.Width(), bounds.Height());
    }
  }  // the record and the file are released here, also on failure
  if (!likeness.IsEmpty()) host.Draw(likeness);

  // Waiting for the end.
  for (;;) {
    const Change change = host.Wait();
    // The state comes first, so an exposure that arrives as the host disappears draws nothing.
    if (host.CurrentState() != State::kViewable) return;
    if (change == Change::kExposed && !likeness.IsEmpty()) host.Draw(likeness);
  }
}

}  // namespace lanternslide::app
