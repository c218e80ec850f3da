/*
 * Opens a media library at run time and fills a table with the addresses of its functions. Load
 * does the work for either library: it opens it, has the matching Bind look up each name through
 * Symbols, and hands back either a full table or a reason in words. LoadMpv and LoadFluidSynth do
 * this afresh at each call, while Mpv and FluidSynth do it once and keep the outcome for the
 * process.
 */
#include "platform/mpv/media_libraries.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace lanternslide::platform::mpv {

namespace {

// Looks up functions in one opened library, keeping the name of the first one it lacks.
class Symbols {
 public:
  explicit Symbols(void* handle) : handle_(handle) {}

  // The slot's own type decides the cast, so the compiler cannot tell when a name belongs to a
  // function of another signature. Lookup goes on after a miss, but only the first missing name is
  // kept.
  template <typename Function>
  void operator()(Function& slot, const char* name) {
    void* address = dlsym(handle_, name);
    if (address == nullptr && missing_.empty()) missing_ = name;
    slot = reinterpret_cast<Function>(address);
  }
  const std::string& Missing() const { return missing_; }

 private:
  void* handle_;
  std::string missing_;
};

// Each function in the table needs its line here: a slot left out stays null, and Missing would
// not report it.
void Bind(Symbols& bind, MpvFunctions& f) {
  bind(f.mpv_create, "mpv_create");
  bind(f.mpv_initialize, "mpv_initialize");
  bind(f.mpv_terminate_destroy, "mpv_terminate_destroy");
  bind(f.mpv_set_option_string, "mpv_set_option_string");
  bind(f.mpv_set_wakeup_callback, "mpv_set_wakeup_callback");
  bind(f.mpv_wait_event, "mpv_wait_event");
  bind(f.mpv_command_async, "mpv_command_async");
  bind(f.mpv_set_property_async, "mpv_set_property_async");
  bind(f.mpv_get_property_async, "mpv_get_property_async");
  bind(f.mpv_get_property, "mpv_get_property");
  bind(f.mpv_observe_property, "mpv_observe_property");
  bind(f.mpv_unobserve_property, "mpv_unobserve_property");
  bind(f.mpv_stream_cb_add_ro, "mpv_stream_cb_add_ro");
}

void Bind(Symbols& bind, FluidSynthFunctions& f) {
  bind(f.fluid_set_log_function, "fluid_set_log_function");
  bind(f.new_fluid_settings, "new_fluid_settings");
  bind(f.delete_fluid_settings, "delete_fluid_settings");
  bind(f.fluid_settings_setnum, "fluid_settings_setnum");
  bind(f.fluid_settings_setstr, "fluid_settings_setstr");
  bind(f.fluid_settings_setint, "fluid_settings_setint");
  bind(f.new_fluid_synth, "new_fluid_synth");
  bind(f.delete_fluid_synth, "delete_fluid_synth");
  bind(f.fluid_synth_sfload, "fluid_synth_sfload");
  bind(f.fluid_synth_system_reset, "fluid_synth_system_reset");
  bind(f.fluid_synth_write_s16, "fluid_synth_write_s16");
  bind(f.new_fluid_player, "new_fluid_player");
  bind(f.delete_fluid_player, "delete_fluid_player");
  bind(f.fluid_player_add, "fluid_player_add");
  bind(f.fluid_player_play, "fluid_player_play");
  bind(f.fluid_player_stop, "fluid_player_stop");
  bind(f.fluid_player_get_status, "fluid_player_get_status");
}

template <typename Functions>
LoadedLibrary<Functions> Load(const char* name) {
  LoadedLibrary<Functions> library;
  const std::string cannot = std::string(name) + " cannot be loaded (";
  // Every function is looked up now: a library that lacks one fails here, not in the middle
  // of a show.
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror may return null, which must not reach the string; its text is copied into `problem`
    // because a later dl call may overwrite it.
    const char* reason = dlerror();
    library.problem = cannot + (reason != nullptr ? reason : "no reason given") + ")";
    return library;
  }
  Functions functions;
  Symbols symbols(handle);
  // The type of `functions` picks the Bind overload, so a new kind of table needs a Bind of its
  // own.
  Bind(symbols, functions);
  if (!symbols.Missing().empty()) {
    // Closing is harmless to the caller here, since the partly filled table is dropped; the
    // message then reads like "libmpv.so.2 cannot be loaded (it has no mpv_create)".
    dlclose(handle);
    library.problem = cannot + "it has no " + symbols.Missing() + ")";
    return library;
  }
  // The handle is not closed on success: the addresses in the table point into the library.
  library.functions = functions;
  return library;
}

// Says once on standard error what a library that cannot be loaded takes away.
template <typename Functions>
LoadedLibrary<Functions> Reported(LoadedLibrary<Functions> library, const char* without) {
  if (!library.functions) {
    std::fprintf(stderr, "lanternslide: %s: %s\n", without, library.problem.c_str());
  }
  return library;
}

}  // namespace

LoadedLibrary<MpvFunctions> LoadMpv(const char* name) { return Load<MpvFunctions>(name); }

LoadedLibrary<FluidSynthFunctions> LoadFluidSynth(const char* name) {
  return Load<FluidSynthFunctions>(name);
}

const MpvFunctions* Mpv() {
  // A local static is initialized once even when threads race to it. A failure is kept as well, so
  // later calls return null without another try or message.
  static const LoadedLibrary<MpvFunctions> library =
      Reported(LoadMpv(kMpvLibrary), "no music or movies");
  return library.functions ? &*library.functions : nullptr;
}

const FluidSynthFunctions* FluidSynth() {
  static const LoadedLibrary<FluidSynthFunctions> library =
      Reported(LoadFluidSynth(kFluidSynthLibrary), "no MIDI music");
  // Points into the static above, so callers share one table and must not free it.
  return library.functions ? &*library.functions : nullptr;
}

}  // namespace lanternslide::platform::mpv
