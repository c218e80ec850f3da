// The tables of libmpv's and FluidSynth's functions: the real libraries load whole; a name that
// is not there, or a library that lacks the functions, loads nothing and says why.

#include "platform/mpv/media_libraries.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace lanternslide::platform::mpv {
namespace {

// What came of loading: the problem, or "" when every function was found.
template <typename Functions>
std::string Outcome(const LoadedLibrary<Functions>& library) {
  EXPECT_EQ(library.functions.has_value(), library.problem.empty());
  return library.problem;
}

TEST(MediaLibraries, LoadWholeOrNotAtAll) {
  struct Case {
    const char* name;
    std::function<std::string()> load;
    // Parts the problem names, in order; none: the library loads.
    std::vector<std::string> problem;
  };
  const std::vector<Case> cases = {
      {"libmpv", [] { return Outcome(LoadMpv(kMpvLibrary)); }, {}},
      {"FluidSynth", [] { return Outcome(LoadFluidSynth(kFluidSynthLibrary)); }, {}},
      {"a library that is not there",
       [] { return Outcome(LoadMpv("liblanternslide-absent.so.9")); },
       {"liblanternslide-absent.so.9 cannot be loaded (", "liblanternslide-absent.so.9"}},
      // zlib is there (the player links it) but has none of the functions.
      {"libmpv's functions in another library",
       [] { return Outcome(LoadMpv("libz.so.1")); },
       {"libz.so.1 cannot be loaded (it has no mpv_create)"}},
      {"FluidSynth's functions in libmpv",
       [] { return Outcome(LoadFluidSynth(kMpvLibrary)); },
       {"libmpv.so.2 cannot be loaded (it has no fluid_set_log_function)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string problem = c.load();
    if (c.problem.empty()) {
      EXPECT_EQ(problem, "");
    }
    std::size_t at = 0;
    for (const std::string& part : c.problem) {
      at = problem.find(part, at);
      ASSERT_NE(at, std::string::npos) << "\"" << part << "\" not in: " << problem;
      at += part.size();
    }
  }
}

// A loaded table calls into the library itself.
TEST(MediaLibraries, LoadedFunctionsWork) {
  const LoadedLibrary<MpvFunctions> mpv = LoadMpv(kMpvLibrary);
  ASSERT_TRUE(mpv.functions);
  mpv_handle* handle = mpv.functions->mpv_create();
  ASSERT_NE(handle, nullptr);
  mpv.functions->mpv_terminate_destroy(handle);

  const LoadedLibrary<FluidSynthFunctions> fluid = LoadFluidSynth(kFluidSynthLibrary);
  ASSERT_TRUE(fluid.functions);
  fluid_settings_t* settings = fluid.functions->new_fluid_settings();
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(fluid.functions->fluid_settings_setint(settings, "synth.lock-memory", 0), FLUID_OK);
  fluid.functions->delete_fluid_settings(settings);
}

}  // namespace
}  // namespace lanternslide::platform::mpv
