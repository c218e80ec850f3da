#include "platform/win32/win32_media.h"

#include "platform/win32/media_foundation.h"
#include "platform/win32/win32_audio_player.h"
#include "platform/win32/win32_movie_player.h"
#include "platform/win32/win32_window.h"

namespace lanternslide::platform::win32 {

std::unique_ptr<AudioPlayer> Win32Media::CreateAudioPlayer() {
  if (!post_) return nullptr;
  try {
    return std::make_unique<Win32AudioPlayer>(post_);
  } catch (const std::exception&) {
    return nullptr;  // no music
  }
}

std::unique_ptr<MoviePlayer> Win32Media::CreateMoviePlayer(NativeWindowId parent) {
  if (!post_ || LoadMediaFoundation() == nullptr) return nullptr;
  const Win32Window* window = display_.Find(parent);
  if (window == nullptr) return nullptr;
  // The movie's bounds are in the show's client coordinates, which a full-screen window keeps
  // away from its native client area's origin.
  return std::make_unique<Win32MoviePlayer>(window->Handle(), post_, [window] {
    const surface::Point offset = window->ClientOffset();
    return POINT{offset.x, offset.y};
  });
}

}  // namespace lanternslide::platform::win32
