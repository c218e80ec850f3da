/*
 * Drives the application loop on a headless platform whose clock is virtual, so every timing below
 * is an exact tick count and not a measure of real time. Work enters as posted calls, timers or
 * scripted native events; Run, ProcessMessages, HandleMessage or WaitMessage then carries it out,
 * and the test compares a log, a counter or the clock. A test that calls Run must also arrange the
 * loop's end, by Terminate, Halt, a closed main window or a quit event. Worker threads touch
 * shared results through Synchronize, which needs the main thread to keep handling messages.
 */
#include "ui/application.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <optional>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "ui/thread.h"

namespace lanternslide::ui {
namespace {

using platform::NativeEvent;
using platform::headless::HeadlessPlatform;

class ApplicationTest : public ::testing::Test {
 protected:
  HeadlessPlatform platform_;
  // Built from the services of platform_, so it must stay declared after it: members are made in
  // this order and destroyed in reverse.
  Application app_{platform_.GetServices()};
  std::vector<std::string> log_;

  // The text is copied into the callable, but the log is reached through the fixture's pointer. An
  // entry appears when the call runs, not when it is posted, so the log shows the order of
  // execution.
  std::function<void()> Note(std::string what) {
    return [this, what] { log_.push_back(what); };
  }
};

TEST_F(ApplicationTest, TimerWithIntervalZeroNeverFires) {
  int zeroFired = 0;
  Timer zero(app_);
  zero.SetInterval(0);
  zero.SetOnTimer([&](Timer&) { ++zeroFired; });
  int ticks = 0;
  Timer stopper(app_);
  stopper.SetInterval(100);
  stopper.SetOnTimer([&](Timer&) {
    if (++ticks == 5) app_.Terminate();
  });
  app_.Run();
  EXPECT_EQ(zeroFired, 0);
  // Five periods of 100 make 500. The zero timer adds no deadline of its own, or the clock would
  // have stopped on the way and its counter moved.
  EXPECT_EQ(platform_.clock.Ticks(), 500u);
}

TEST_F(ApplicationTest, TimerFiresOnItsPeriodAndRestartsWhenChanged) {
  std::vector<std::uint32_t> fired;
  Timer timer(app_);
  timer.SetInterval(250);
  timer.SetOnTimer([&](Timer& t) {
    fired.push_back(app_.Ticks());
    if (fired.size() == 2) {
      // Off and on again, off the period grid: the period starts afresh from now.
      platform_.clock.Advance(30);
      t.SetEnabled(false);
      t.SetEnabled(true);
    }
    if (fired.size() == 3) {
      t.SetEnabled(false);
      app_.Terminate();
    }
  });
  app_.Run();
  // The first two calls lie on the period grid. The second handler moves the clock from 500 to 530
  // and restarts the timer there, so the third is due at 530 + 250 = 780; without the restart it
  // would come at 750.
  EXPECT_EQ(fired, (std::vector<std::uint32_t>{250, 500, 780}));
}

TEST_F(ApplicationTest, LateTimerMakesOneMessageNotOnePerMissedPeriod) {
  int fired = 0;
  Timer timer(app_);
  timer.SetInterval(100);
  timer.SetOnTimer([&](Timer&) { ++fired; });
  platform_.clock.Advance(1050);  // ten periods missed while "busy"
  app_.ProcessMessages();
  EXPECT_EQ(fired, 1);
  // 1050 + 49 = 1099, one tick short of the deadline. If the period were counted from the late
  // handling instead, the deadline would be 1150 and the last check would fail.
  platform_.clock.Advance(49);
  app_.ProcessMessages();
  EXPECT_EQ(fired, 1);  // next one is due at 1100, on the period grid
  platform_.clock.Advance(1);
  app_.ProcessMessages();
  EXPECT_EQ(fired, 2);
}

TEST_F(ApplicationTest, PostedMessagesRunInOrderAndBeforeDueTimers) {
  Timer timer(app_);
  timer.SetInterval(10);
  timer.SetOnTimer([&](Timer& t) {
    log_.push_back("timer");
    t.SetEnabled(false);
  });
  platform_.clock.Advance(10);  // the timer is due, but posted messages come first
  app_.Post([this] {
    log_.push_back("A");
    app_.Post(Note("C"));  // queued behind B, which was posted earlier
  });
  app_.Post(Note("B"));
  // A single call also runs what a handler posts meanwhile, and turns to the due timer only when
  // no posted call is left.
  app_.ProcessMessages();
  EXPECT_EQ(log_, (std::vector<std::string>{"A", "B", "C", "timer"}));
}

TEST_F(ApplicationTest, ProcessMessagesInsideAHandlerRunsEverythingPendingFirst) {
  app_.Post([this] {
    log_.push_back("A begins");
    // The nested call takes B and C, which are still queued, and also D, which C adds while it
    // runs. Only then does it return into A, so "A ends" is last.
    app_.ProcessMessages();
    log_.push_back("A ends");
  });
  app_.Post(Note("B"));
  app_.Post([this] {
    log_.push_back("C");
    app_.Post(Note("D"));
  });
  app_.ProcessMessages();
  EXPECT_EQ(log_, (std::vector<std::string>{"A begins", "B", "C", "D", "A ends"}));
}

TEST_F(ApplicationTest, UncaughtFailureIsReportedAndTheLoopGoesOn) {
  // The title is what the failure boxes carry as their caption.
  app_.title = "Show";
  Timer timer(app_);
  timer.SetInterval(100);
  int fired = 0;
  timer.SetOnTimer([&](Timer& t) {
    ++fired;
    t.SetEnabled(false);  // the failing step leaves its timer off, as the slide step does
    throw std::runtime_error("Index is out of bounds");
  });
  app_.Post([] { throw std::runtime_error("first"); });
  app_.Post(Note("after"));
  Timer end(app_);
  end.SetInterval(1000);
  end.SetOnTimer([&](Timer&) { app_.Terminate(); });
  app_.Run();
  ASSERT_EQ(platform_.messageBox.History().size(), 2u);
  EXPECT_EQ(platform_.messageBox.History()[0].text, "first");
  EXPECT_EQ(platform_.messageBox.History()[0].caption, "Show");
  EXPECT_EQ(platform_.messageBox.History()[1].text, "Index is out of bounds");
  // This call was queued behind the throwing one, so its entry shows that an exception costs one
  // message and not the rest of the queue.
  EXPECT_EQ(log_, std::vector<std::string>{"after"});
  // The loop goes on to 1000 ticks, long enough for a timer of period 100 to come up again had it
  // stayed on.
  EXPECT_EQ(fired, 1);
}

TEST_F(ApplicationTest, IdleEventFiresWhenTheQueueRunsEmpty) {
  app_.Post(Note("posted 1"));
  app_.Post(Note("posted 2"));
  int idles = 0;
  app_.OnIdle = [&](bool& done) {
    log_.push_back("idle");
    EXPECT_TRUE(done);  // the loop offers to wait by default
    // Only the first pass posts more work, which sends the loop round once more. The second pass
    // leaves `done` true and the queue empty, so the loop waits.
    if (++idles == 1) app_.Post(Note("from idle"));
  };
  // The second idle pass would wait: give it a timer to wake for, and check that waiting moved
  // the virtual clock straight to that deadline.
  Timer timer(app_);
  timer.SetInterval(300);
  timer.SetOnTimer([&](Timer& t) {
    log_.push_back("timer at " + std::to_string(app_.Ticks()));
    t.SetEnabled(false);
    app_.Terminate();
  });
  app_.Run();
  EXPECT_EQ(log_, (std::vector<std::string>{"posted 1", "posted 2", "idle", "from idle", "idle",
                                            "timer at 300"}));
  EXPECT_EQ(idles, 2);
}

TEST_F(ApplicationTest, WaitMessageSleepsToTheDeadlineOrTheNextEvent) {
  Window& window = app_.CreateWindow<Window>(surface::Rect{0, 0, 50, 50}, "w");
  // The argument is a point in time on the application's clock, not a duration, hence the sum with
  // Ticks().
  app_.WaitMessage(app_.Ticks() + 70);
  EXPECT_EQ(app_.Ticks(), 70u);
  platform_.events.Script(20, NativeEvent::Key(NativeEvent::Kind::kKeyDown, window.NativeId(), 65));
  app_.WaitMessage(app_.Ticks() + 1000);
  // The script delay counts from the present tick: 70 + 20 = 90, well before the wait's own
  // deadline of 1070.
  EXPECT_EQ(app_.Ticks(), 90u);
  std::uint32_t key = 0;
  // Attached only after the wait has ended, and the key still arrives: waiting leaves the event
  // queued, and ProcessMessages delivers it.
  window.OnKeyDown = [&](Window&, std::uint32_t k) { key = k; };
  app_.ProcessMessages();
  EXPECT_EQ(key, 65u);
}

TEST_F(ApplicationTest, TerminateEndsTheLoopWhenControlReturnsToIt) {
  Window& window = app_.CreateWindow<Window>(surface::Rect{0, 0, 50, 50}, "main");
  window.OnDestroy = [this](Window&) { log_.push_back("destroyed"); };
  app_.Post([this] {
    // Terminate returns normally, so the handler reaches its last line. The loop then ends without
    // taking the call queued behind it.
    app_.Terminate();
    log_.push_back("handler finishes");
  });
  app_.Post(Note("never"));
  EXPECT_EQ(app_.Run(), 0);
  EXPECT_EQ(log_, (std::vector<std::string>{"handler finishes", "destroyed"}));
  // The platform keeps its record after the window is destroyed, so the outcome is read there and
  // not through `window`.
  EXPECT_TRUE(platform_.display.Windows().front()->destroyed);
}

TEST_F(ApplicationTest, HaltUnwindsNestedHandlersAndShutsDownInOrder) {
  Window& first = app_.CreateWindow<Window>(surface::Rect{0, 0, 50, 50}, "first");
  Window& second = app_.CreateWindow<Window>(surface::Rect{0, 0, 50, 50}, "second");
  first.OnDestroy = [this](Window&) { log_.push_back("first destroyed"); };
  second.OnDestroy = [this](Window&) { log_.push_back("second destroyed"); };
  app_.Post([this] {
    log_.push_back("outer");
    // Runs the halting handler while this one is still on the stack, which makes the halt pass
    // through two levels of message handling.
    app_.ProcessMessages();
    log_.push_back("outer resumed");  // never: the halt unwinds through here
  });
  app_.Post([this] {
    try {
      // An ordinary catch of std::exception must not stop the halt, or a handler that guards its
      // own work could keep the program running.
      app_.Halt(3);
    } catch (const std::exception&) {
      log_.push_back("caught as an ordinary failure");
    }
  });
  EXPECT_EQ(app_.Run(), 3);
  // Windows go in the reverse of their creation order, and before Run returns the exit code given
  // to Halt.
  EXPECT_EQ(log_, (std::vector<std::string>{"outer", "second destroyed", "first destroyed"}));
  EXPECT_TRUE(platform_.messageBox.History().empty());
}

TEST_F(ApplicationTest, ClosingTheMainWindowEndsTheLoopUnlessRefused) {
  Window& window = app_.CreateWindow<Window>(surface::Rect{0, 0, 50, 50}, "main");
  window.Show();
  int asked = 0;
  // The first request, at tick 10, is refused (1 == 2 is false); the second, at tick 20, is
  // granted and ends the loop there.
  window.OnCloseQuery = [&](Window&) { return ++asked == 2; };
  window.OnClose = [this](Window&) { log_.push_back("closed"); };
  const auto close = NativeEvent::Of(NativeEvent::Kind::kCloseRequest, window.NativeId());
  platform_.events.Script(10, close);
  platform_.events.Script(20, close);
  app_.Run();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(log_, std::vector<std::string>{"closed"});
  EXPECT_EQ(app_.Ticks(), 20u);
}

TEST_F(ApplicationTest, AQuitFromTheSystemEndsTheProgramInOrderWithoutAskingTheWindow) {
  Window& window = app_.CreateWindow<Window>(surface::Rect{0, 0, 50, 50}, "main");
  window.Show();
  window.OnCloseQuery = [this](Window&) {
    log_.push_back("asked");
    return false;
  };
  window.OnClose = [this](Window&) { log_.push_back("closed"); };
  window.OnDestroy = [this](Window&) { log_.push_back("destroyed"); };
  Timer later(app_);
  later.SetInterval(100);
  later.SetOnTimer([this](Timer&) { log_.push_back("timer"); });
  platform_.events.Script(250, NativeEvent::Of(NativeEvent::Kind::kQuit, 0));
  EXPECT_EQ(app_.Run(), 0);
  // The timer comes at 100 and 200, and the quit at 250 precedes a third call. The window is
  // destroyed, yet neither its close query nor its close handler runs.
  EXPECT_EQ(log_, (std::vector<std::string>{"timer", "timer", "destroyed"}));
  EXPECT_EQ(app_.MainWindow(), nullptr);
}

TEST_F(ApplicationTest, SynchronizeRunsOnTheMainThreadAndPassesFailuresBack) {
  const std::thread::id mainId = std::this_thread::get_id();
  std::thread::id ranOn;
  std::string failure;
  bool ended = false;
  {
    Thread worker(
        app_,
        [&](Thread& self) {
          // The call waits in the main thread's queue and the worker waits for it, so the main
          // thread has to go on handling messages until the worker has finished.
          self.Synchronize([&] { ranOn = std::this_thread::get_id(); });
          try {
            // The exception travels back to the worker and leaves its Synchronize call there. The
            // application therefore has nothing to report, and the message box history stays
            // empty.
            self.Synchronize([] { throw std::runtime_error("from the main thread"); });
          } catch (const std::runtime_error& e) {
            failure = e.what();
          }
        },
        [&] {
          EXPECT_EQ(std::this_thread::get_id(), mainId);
          ended = true;
        });
    while (!worker.Finished()) app_.HandleMessage();
  }
  EXPECT_EQ(ranOn, mainId);
  EXPECT_EQ(failure, "from the main thread");
  EXPECT_TRUE(ended);
  EXPECT_TRUE(platform_.messageBox.History().empty());
}

TEST_F(ApplicationTest, WorkerSleepsOnTheVirtualClockAndTerminateCutsTheSleepShort) {
  // Read and written on the main thread only, as the worker appends through Synchronize; that is
  // why it needs no lock.
  std::vector<std::uint32_t> woke;
  Thread sleeper(app_,
                 [&](Thread& self) {
                   self.Sleep(40);
                   self.Synchronize([&] { woke.push_back(app_.Ticks()); });
                   self.Sleep(1000000);  // ended by Terminate below, not by time
                   self.Synchronize([&] { woke.push_back(app_.Ticks()); });
                 },
                 {});
  while (woke.empty()) app_.HandleMessage();
  EXPECT_EQ(woke.front(), 40u);
  sleeper.Terminate();
  // The worker still has a Synchronize call to make after its sleep is cut short, so WaitFor must
  // serve such calls while it waits, or both threads would stand still.
  sleeper.WaitFor();
  ASSERT_EQ(woke.size(), 2u);
  EXPECT_LT(woke.back(), 1000000u);
}

// An event source that, while it reads its events, hands a call to the application from the
// main thread, as a whole-screen input watch does with what its connection brings.
class PostingEventSource final : public platform::EventSource {
 public:
  explicit PostingEventSource(platform::EventSource& inner) : inner_(inner) {}
  bool Wait(std::optional<std::uint32_t> timeoutMs,
            std::vector<platform::NativeEvent>& out) override {
    // Emptied before the call, so it runs for one wait only. The timeout was chosen before the
    // call posts anything; unless posting wakes the source, the inner wait would last until the
    // timer's deadline.
    if (onWait) std::exchange(onWait, nullptr)();
    return inner_.Wait(timeoutMs, out);
  }
  void Wake() override { inner_.Wake(); }
  std::function<void()> onWait;

 private:
  platform::EventSource& inner_;
};

TEST(ApplicationWake, ACallPostedWhileTheSourceReadsItsEventsRunsWithoutWaitingForATimer) {
  HeadlessPlatform platform;
  PostingEventSource events(platform.events);
  // The services are listed by hand to put the wrapper in the place of the platform's own event
  // source. Platform and wrapper are declared first, so they outlive the application.
  Application app({platform.clock, events, platform.display, platform.messageBox});
  std::optional<std::uint32_t> ranAt;
  events.onWait = [&] { app.Post([&] { ranAt = app.Ticks(); }); };
  Timer far(app);
  far.SetInterval(1000);
  far.SetOnTimer([&](Timer&) { app.Terminate(); });
  app.Run();
  ASSERT_TRUE(ranAt.has_value());
  EXPECT_EQ(*ranAt, 0u);  // not at the timer's 1000 ms
}

TEST(TwoApplications, RunSideBySideWithoutSharingState) {
  HeadlessPlatform p1;
  HeadlessPlatform p2;
  Application a1(p1.GetServices());
  Application a2(p2.GetServices());
  int fired1 = 0;
  int fired2 = 0;
  Timer t1(a1);
  t1.SetInterval(10);
  t1.SetOnTimer([&](Timer&) {
    if (++fired1 == 3) a1.Terminate();
  });
  Timer t2(a2);
  t2.SetInterval(10);
  t2.SetOnTimer([&](Timer&) { ++fired2; });
  a2.Post([] { throw std::runtime_error("only in two"); });
  a1.Run();
  EXPECT_EQ(fired1, 3);
  // Both timers have a period of 10, but only the first platform's clock has moved, to 30. The
  // second timer is not yet due.
  EXPECT_EQ(fired2, 0);
  EXPECT_EQ(p2.clock.Ticks(), 0u);
  // The failing call has waited in the second application's queue all along; handled now, it is
  // reported in that platform's message box alone.
  a2.ProcessMessages();
  EXPECT_TRUE(p1.messageBox.History().empty());
  EXPECT_EQ(p2.messageBox.History().size(), 1u);
}

}  // namespace
}  // namespace lanternslide::ui
