#include "cli/headless_platform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../support/local_days.h"

namespace razezi::cli {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ::testing::ElementsAre;

// A pipe standing in for the stop signals' descriptor.
class Pipe {
public:
  Pipe() {
    if (::pipe(ends_) != 0) throw std::runtime_error("pipe");
  }
  ~Pipe() {
    ::close(ends_[0]);
    ::close(ends_[1]);
  }
  int readEnd() const { return ends_[0]; }
  void poke() const { ASSERT_EQ(::write(ends_[1], "x", 1), 1); }
  void drain() const {
    char byte;
    ASSERT_EQ(::read(ends_[0], &byte, 1), 1);
  }

private:
  int ends_[2];
};

TEST(UnattendedAnswer, GoesNoFurtherWithWhatTheBoxAsks) {
  struct Case {
    Button buttons, answer;
  };
  for (const Case& c : {
           Case{Button::Ok, Button::Ok},
           // "Scan Timeout": Retry would ask the same box again at once.
           Case{Button::Retry | Button::Ignore, Button::Ignore},
           Case{Button::Yes | Button::Cancel, Button::Cancel},
           Case{Button::Yes | Button::No, Button::No},
           Case{Button::Ok | Button::Cancel, Button::Ok},
           Case{Button::Yes, Button::None},
           Case{Button::None, Button::None},
       }) {
    EXPECT_EQ(UnattendedAnswer(c.buttons), c.answer) << static_cast<int>(c.buttons);
  }
}

class LocalTimeZone : public testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    if (tz != nullptr) saved_ = tz;
    ::setenv("TZ", GetParam(), 1);
    ::tzset();
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

private:
  std::optional<std::string> saved_;
};

TEST_P(LocalTimeZone, NowIsTheLocalDateAndTimeInWholeMilliseconds) {
  const auto at = [](const timespec& clock) {
    tm local{};
    ::localtime_r(&clock.tv_sec, &local);
    return test::LocalDays(local, static_cast<int>(clock.tv_nsec / 1'000'000));
  };
  timespec before{}, after{};
  ::clock_gettime(CLOCK_REALTIME, &before);
  const double now = LocalDateTimeNow();
  ::clock_gettime(CLOCK_REALTIME, &after);

  EXPECT_GE(now, at(before));
  EXPECT_LE(now, at(after));
  const double msOfDay = (now - std::floor(now)) * 86'400'000.0;
  EXPECT_NEAR(msOfDay, std::round(msOfDay), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Zones, LocalTimeZone,
                         testing::Values("UTC0", "<-03>3", "<+0545>-5:45", "<+14>-14"));

TEST(WakeableEvent, WaitReturnsAtOnceWhenSetOrWoken) {
  Pipe wake;
  Clock::duration blocked{};
  WakeableEvent event(wake.readEnd(), [&](Clock::duration d) { blocked += d; });

  // Each of these would otherwise sleep for a minute.
  event.set();
  event.wait(60'000);
  event.reset();
  wake.poke();
  event.wait(60'000);
  EXPECT_LT(blocked, 30s);
}

TEST(WakeableEvent, WaitSleepsTheWholeTimeOtherwiseAndReportsIt) {
  Clock::duration blocked{};
  WakeableEvent event(-1, [&](Clock::duration d) { blocked += d; });

  const auto start = Clock::now();
  event.wait(30);
  EXPECT_GE(Clock::now() - start, 30ms);
  EXPECT_GE(blocked, 30ms);
}

TEST(HeadlessPlatform, RunTicksUntilTheTimerStopsTheWindowClosesOrQuit) {
  struct Case {
    const char* how;
    void (*end)(HeadlessPlatform&);
  };
  for (const Case& c : {
           Case{"timer stopped", [](HeadlessPlatform& p) { p.timer().stop(); }},
           Case{"window closed", [](HeadlessPlatform& p) { p.closeMainWindow(); }},
           Case{"terminated", [](HeadlessPlatform& p) { p.terminate(); }},
           Case{"quit", [](HeadlessPlatform& p) { p.quit(); }},
       }) {
    HeadlessPlatform platform;
    platform.timer().setInterval(1);
    int ticks = 0;
    platform.run(
        [&] {
          if (++ticks == 3) c.end(platform);
        },
        [] {});
    EXPECT_EQ(ticks, 3) << c.how;
  }
}

TEST(HeadlessPlatform, WakeRunsBetweenTicksWhenTheDescriptorIsReadable) {
  Pipe wake;
  HeadlessPlatform platform(wake.readEnd());
  platform.timer().setInterval(1);
  std::vector<std::string> events;
  platform.run(
      [&] {
        events.push_back("tick");
        if (events.size() == 1) wake.poke();
        if (events.size() == 4) platform.quit();
      },
      [&] {
        events.push_back("wake");
        wake.drain();
      });
  EXPECT_THAT(events, ElementsAre("tick", "wake", "tick", "tick"));
}

// The driver's scan time runs from the read that took the previous scan: a
// tick that came a whole interval after the previous one started could come
// a hair too early and miss the scan.
TEST(HeadlessPlatform, CountsTheIntervalFromTheEndOfTheTick) {
  HeadlessPlatform platform;
  platform.timer().setInterval(20);
  std::vector<Clock::time_point> starts, ends;
  platform.run(
      [&] {
        starts.push_back(Clock::now());
        std::this_thread::sleep_for(5ms);
        ends.push_back(Clock::now());
        if (starts.size() == 4) platform.quit();
      },
      [] {});
  for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - ends[i - 1], 20ms);
}

// A delay step waits a scan time on the stop event; the next step must not
// wait a whole interval more, or a delay would last twice its length.
TEST(HeadlessPlatform, TimeBlockedOnTheStopEventCountsAsPause) {
  HeadlessPlatform platform;
  platform.timer().setInterval(100);
  const std::unique_ptr<ManualResetEvent> event = platform.createEvent();
  int ticks = 0;
  const auto start = Clock::now();
  platform.run(
      [&] {
        event->wait(100);
        if (++ticks == 6) platform.quit();
      },
      [] {});
  // Six waits and one interval before the first tick: 700 ms; counting the
  // interval again after each would take 1200 ms.
  EXPECT_LT(Clock::now() - start, 1000ms);
}

}  // namespace
}  // namespace razezi::cli
