#pragma once

// libmpv and FluidSynth, opened at run time the first time a player needs them: libmpv maps a
// couple of hundred shared libraries, which a show of pictures without music never uses, and a
// machine without them still plays its shows, silently. Their headers give the types and
// constants; every call goes through a table of the library's functions. Included only by the
// players and their tests.

#include <fluidsynth.h>
#include <mpv/client.h>
#include <mpv/stream_cb.h>

#include <optional>
#include <string>

namespace lanternslide::platform::mpv {

// The names the libraries are opened by: the ABI their headers describe.
inline constexpr const char* kMpvLibrary = "libmpv.so.2";
inline constexpr const char* kFluidSynthLibrary = "libfluidsynth.so.3";

// The libmpv functions the players call, named as in the library.
struct MpvFunctions {
  decltype(&::mpv_create) mpv_create = nullptr;
  decltype(&::mpv_initialize) mpv_initialize = nullptr;
  decltype(&::mpv_terminate_destroy) mpv_terminate_destroy = nullptr;
  decltype(&::mpv_set_option_string) mpv_set_option_string = nullptr;
  decltype(&::mpv_set_wakeup_callback) mpv_set_wakeup_callback = nullptr;
  decltype(&::mpv_wait_event) mpv_wait_event = nullptr;
  decltype(&::mpv_command_async) mpv_command_async = nullptr;
  decltype(&::mpv_set_property_async) mpv_set_property_async = nullptr;
  decltype(&::mpv_get_property_async) mpv_get_property_async = nullptr;
  decltype(&::mpv_get_property) mpv_get_property = nullptr;
  decltype(&::mpv_observe_property) mpv_observe_property = nullptr;
  decltype(&::mpv_unobserve_property) mpv_unobserve_property = nullptr;
  decltype(&::mpv_stream_cb_add_ro) mpv_stream_cb_add_ro = nullptr;
};

// The FluidSynth functions the MIDI streams call, named as in the library.
struct FluidSynthFunctions {
  decltype(&::fluid_set_log_function) fluid_set_log_function = nullptr;
  decltype(&::new_fluid_settings) new_fluid_settings = nullptr;
  decltype(&::delete_fluid_settings) delete_fluid_settings = nullptr;
  decltype(&::fluid_settings_setnum) fluid_settings_setnum = nullptr;
  decltype(&::fluid_settings_setstr) fluid_settings_setstr = nullptr;
  decltype(&::fluid_settings_setint) fluid_settings_setint = nullptr;
  decltype(&::new_fluid_synth) new_fluid_synth = nullptr;
  decltype(&::delete_fluid_synth) delete_fluid_synth = nullptr;
  decltype(&::fluid_synth_sfload) fluid_synth_sfload = nullptr;
  decltype(&::fluid_synth_system_reset) fluid_synth_system_reset = nullptr;
  decltype(&::fluid_synth_write_s16) fluid_synth_write_s16 = nullptr;
  decltype(&::new_fluid_player) new_fluid_player = nullptr;
  decltype(&::delete_fluid_player) delete_fluid_player = nullptr;
  decltype(&::fluid_player_add) fluid_player_add = nullptr;
  decltype(&::fluid_player_play) fluid_player_play = nullptr;
  decltype(&::fluid_player_stop) fluid_player_stop = nullptr;
  decltype(&::fluid_player_get_status) fluid_player_get_status = nullptr;
};

// A library's functions, every one of them, or why the library cannot be used ("NAME cannot be
// loaded (what the dynamic linker said)"). A library that is loaded stays for the rest of the
// process: its threads and callbacks may outlive any one player.
template <typename Functions>
struct LoadedLibrary {
  std::optional<Functions> functions;
  std::string problem;
};

// Opens the library `name` and looks up all its functions; any one missing leaves none.
LoadedLibrary<MpvFunctions> LoadMpv(const char* name);
LoadedLibrary<FluidSynthFunctions> LoadFluidSynth(const char* name);

// The process's libmpv and FluidSynth, loaded at the first call from any thread; null when the
// library cannot be loaded, which the first call says on standard error.
const MpvFunctions* Mpv();
const FluidSynthFunctions* FluidSynth();

}  // namespace lanternslide::platform::mpv
