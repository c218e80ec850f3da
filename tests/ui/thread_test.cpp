#include "ui/thread.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <pthread.h>
#endif

#include <system_error>

#include "platform/headless/headless_platform.h"

namespace lanternslide::ui {
namespace {

using platform::headless::HeadlessPlatform;

#ifndef _WIN32
// Makes every new thread of the process ask for a stack larger than any address space, so that
// no thread can start, and puts the default back afterwards.
class NoThreadCanStart {
 public:
  NoThreadCanStart() {
    EXPECT_EQ(::pthread_getattr_default_np(&saved_), 0);
    pthread_attr_t huge;
    ::pthread_attr_init(&huge);
    EXPECT_EQ(::pthread_attr_setstacksize(&huge, std::size_t{1} << 60), 0);
    EXPECT_EQ(::pthread_setattr_default_np(&huge), 0);
    ::pthread_attr_destroy(&huge);
  }
  ~NoThreadCanStart() {
    ::pthread_setattr_default_np(&saved_);
    ::pthread_attr_destroy(&saved_);
  }
  NoThreadCanStart(const NoThreadCanStart&) = delete;
  NoThreadCanStart& operator=(const NoThreadCanStart&) = delete;

 private:
  pthread_attr_t saved_{};
};

// A worker that cannot start must not stay counted as running: the headless clock moves only
// when no worker runs, and would stand still for good.
TEST(ThreadTest, AWorkerThatCannotStartIsNotCounted) {
  HeadlessPlatform platform;
  Application app(platform.GetServices());
  bool ran = false;
  {
    NoThreadCanStart noThreads;
    EXPECT_THROW(Thread(
                     app, [&](Thread&) { ran = true; }, [&] { ran = true; }),
                 std::system_error);
  }
  EXPECT_FALSE(ran);
  ASSERT_EQ(platform.clock.RunningWorkers(), 0);

  // Time still moves for the loop: a timer fires at its virtual deadline.
  Timer timer(app);
  timer.SetInterval(100);
  timer.SetOnTimer([&](Timer&) { app.Terminate(); });
  app.Run();
  EXPECT_EQ(platform.clock.Ticks(), 100u);

  // And threads start again once the system lets them.
  bool ended = false;
  Thread worker(
      app, [](Thread&) {}, [&] { ended = true; });
  worker.WaitFor();
  EXPECT_TRUE(ended);
  EXPECT_EQ(platform.clock.RunningWorkers(), 0);
}
#endif  // thread attributes of glibc

}  // namespace
}  // namespace lanternslide::ui
