/*
 * Tests the timer-driven scan cycle, in which each tick of the scripted platform reads a scan from
 * the scripted driver. The tests check the driver calls made, the message boxes shown and their
 * buttons, and what the unit's fields hold afterwards. Started gives the unit the state the
 * start-up would leave, so tests begin mid-run without driving the start-up. Driver statuses,
 * scans and failures are queued in advance, and box answers are scripted, some only after a number
 * of ticks, so timer ticks can arrive while a box is open. The journal records driver calls, event
 * waits, boxes and window requests in order, so tests can check the work of each tick and the
 * order of shutdown steps.
 */
#include "acquisition/scan_cycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "driver/guarded_call.h"
#include "platform/failure.h"
#include "test_rig.h"

namespace razezi {
namespace {

using test::Answer;
using test::DriverOp;
using test::TestRig;

// Text of the hardware-failure box, with its lines separated by '\r'.
constexpr std::string_view HardwareFailureText =
    "Hardware Interface Problem...\r1. Check configuration.\r2. Restart Windows.";

// The instrument as the start-up leaves it, without going through it.
void Started(TestRig& rig) {
  rig.unit.Spectrum = std::make_unique<Scan>();
  // The delay waits on this event, so a test can set it to end the waits early.
  rig.unit.StopEvent = rig.platform.createEvent();
  rig.unit.ScanBusy = false;
  // Clearing the journal leaves only what the tests' own ticks write into it.
  rig.journal.entries.clear();
}

// A scan whose values must arrive bit for bit, odd ones included.
Scan Sample() {
  // A sample value is 100 + (i * 37) % 3000. For i = 100 that gives 100 + 700 = 800.
  Scan scan{};
  for (int i = 0; i < PixelCount; ++i) {
    scan[static_cast<std::size_t>(i)] = static_cast<float>(100 + (i * 37) % 3000);
  }
  // Negative zero, a NaN with a payload, and minus infinity: a copy that alters their bits should
  // fail SameBits.
  scan[3] = -0.0f;
  scan[4] = std::bit_cast<float>(0x7FC12345u);  // NaN with a payload
  scan[5] = -std::numeric_limits<float>::infinity();
  return scan;
}

// Compares raw bits, because == treats -0 as equal to 0 and never treats NaN as equal to itself.
bool SameBits(const Scan& a, const Scan& b) {
  return std::bit_cast<std::array<std::uint32_t, PixelCount>>(a) ==
         std::bit_cast<std::array<std::uint32_t, PixelCount>>(b);
}

// A blue pixel anywhere means the cycle drew a trace for the scan it took.
bool AnyTrace(test::ScriptedPlatform& platform) {
  const RasterSurface& s = platform.raster();
  for (int y = 0; y < s.clientHeight(); ++y) {
    for (int x = 0; x < s.clientWidth(); ++x) {
      if (s.pixel(x, y) == Blue) {
        return true;
      }
    }
  }
  return false;
}

// Counts the reads, leaving out the other calls such as DriverSetScanTime.
int Reads(const test::ScriptedDriver& driver) {
  return static_cast<int>(
      std::count(driver.calls().begin(), driver.calls().end(), std::string("DriverReadScan(1)")));
}

struct StatusCase {
  const char* name;
  // Positive statuses are queued without a scan.
  std::vector<std::int32_t> statuses;  // 0 or below: with a scan
  // Scripted box answers, taken in the order the boxes open.
  std::vector<Button> answers;
  std::vector<std::string> calls;
  std::vector<std::string> messages;
  bool scanTaken;
  // Whether the tick leaves ScanBusy set, which holds off later reads.
  bool paused;
};

TEST(ScanCycle, EachStatusOfTheDriverEndsTheTickItsOwnWay) {
  const std::string read = "DriverReadScan(1)";
  const std::string setTime = "DriverSetScanTime(100)";
  // Status 0 or below delivers the scan and 1 means no scan yet. Status 2 is a timeout box, where
  // Retry sets the scan time and reads again within the same tick, Ignore pauses, and closing the
  // box leads to the error box. Any other positive status shows the error box with its number and
  // pauses.
  const StatusCase cases[] = {
      {"complete", {0}, {}, {read}, {}, true, false},
      {"complete, -1", {-1}, {}, {read}, {}, true, false},
      {"complete, most negative",
       {std::numeric_limits<std::int32_t>::min()},
       {},
       {read},
       {},
       true,
       false},
      {"not yet", {1}, {}, {read}, {}, false, false},
      {"timeout, retried into a scan",
       {2, 0},
       {Button::Retry},
       {read, setTime, read},
       {"Scan Timeout"},
       true,
       false},
      {"timeout twice, retried twice",
       {2, 2, 1},
       {Button::Retry, Button::Retry},
       {read, setTime, read, setTime, read},
       {"Scan Timeout", "Scan Timeout"},
       false,
       false},
      {"timeout ignored", {2}, {Button::Ignore}, {read}, {"Scan Timeout"}, false, true},
      {"timeout box closed",
       {2},
       {Button::None, Button::Ok},
       {read},
       {"Scan Timeout", "HVDll nil buffer 2"},
       false,
       true},
      {"error", {5}, {Button::Ok}, {read}, {"HVDll nil buffer 5"}, false, true},
      {"largest error",
       {std::numeric_limits<std::int32_t>::max()},
       {Button::Ok},
       {read},
       {"HVDll nil buffer 2147483647"},
       false,
       true},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestRig rig;
    Started(rig);
    const Scan scan = Sample();
    for (const std::int32_t status : c.statuses) {
      // The scan is queued together with its status, so negative statuses still deliver it.
      if (status <= 0) {
        rig.driver.queueScan(scan, status);
      } else {
        rig.driver.queueStatus(status);
      }
    }
    for (const Button answer : c.answers) {
      rig.platform.script(Answer::Press(answer));
    }

    rig.platform.tick();

    EXPECT_EQ(rig.driver.calls(), c.calls);
    EXPECT_EQ(rig.platform.messageTexts(), c.messages);
    for (const test::ShownBox& box : rig.platform.boxes()) {
      EXPECT_EQ(box.type, BoxType::Error);
      // Only the timeout box offers Retry and Ignore; every other box offers Ok.
      EXPECT_EQ(box.buttons,
                box.text == "Scan Timeout" ? (Button::Retry | Button::Ignore) : Button::Ok);
    }
    EXPECT_EQ(rig.unit.ScanBusy, c.paused);
    EXPECT_EQ(SameBits(*rig.unit.Spectrum, scan), c.scanTaken);
    // A taken scan goes both into the display buffer and into the episode record.
    EXPECT_EQ(SameBits(rig.unit.EpisodeRecord, scan), c.scanTaken);
    EXPECT_EQ(AnyTrace(rig.platform), c.scanTaken);
    // No status stops the timer.
    EXPECT_TRUE(rig.platform.scriptedTimer().enabled());

    // A paused cycle reads nothing until a routine clears ScanBusy, as Save
    // and Start EP do; then the next tick reads again.
    const int readsBefore = Reads(rig.driver);
    rig.platform.runTicks(3);
    // Unpaused, the three ticks make three reads and the next one makes a fourth. Paused, they
    // make none until ScanBusy is cleared, and then one.
    EXPECT_EQ(Reads(rig.driver), readsBefore + (c.paused ? 0 : 3));
    rig.unit.ScanBusy = false;
    rig.platform.tick();
    EXPECT_EQ(Reads(rig.driver), readsBefore + (c.paused ? 1 : 4));
  }
}

TEST(ScanCycle, TicksWhileATimeoutBoxIsOpenReadNothing) {
  for (const Button answer : {Button::Retry, Button::Ignore}) {
    TestRig rig;
    Started(rig);
    rig.driver.queueStatus(2);
    // The answer comes only after three more ticks, and those ticks add no read, so Retry leaves
    // exactly two reads and Ignore one.
    rig.platform.script(Answer::Press(answer).afterTicks(3));
    rig.platform.tick();
    const std::vector<std::string> expected =
        answer == Button::Retry
            ? std::vector<std::string>{"DriverReadScan(1)", "DriverSetScanTime(100)",
                                       "DriverReadScan(1)"}
            : std::vector<std::string>{"DriverReadScan(1)"};
    EXPECT_EQ(rig.driver.calls(), expected);
  }
}

TEST(ScanCycle, BeforeTheStartUpATickDoesNothing) {
  TestRig rig;
  // Without Started there is no scan buffer and no stop event, and the ticks call nothing.
  rig.platform.runTicks(2);
  EXPECT_TRUE(rig.driver.calls().empty());
  EXPECT_TRUE(rig.platform.boxes().empty());
}

// What each tick did to the journal, one list per tick.
std::vector<std::vector<std::string>> TickByTick(TestRig& rig, int ticks) {
  std::vector<std::vector<std::string>> out;
  for (int i = 0; i < ticks; ++i) {
    // Cleared before each tick, so each list holds that tick's entries only.
    rig.journal.entries.clear();
    rig.platform.tick();
    out.push_back(rig.journal.entries);
  }
  return out;
}

void StartDelay(TestRig& rig, std::uint32_t delayMs) {
  // As the recorder leaves things after an episode: the read's tick has
  // cleared ScanBusy.
  rig.unit.EpisodicActive = true;
  rig.unit.DelayPending = true;
  rig.unit.EpisodeDelayMs = delayMs;
  rig.unit.DelayElapsedMs = 0;
  rig.unit.ScanBusy = false;
}

// Each waiting tick counts the 100 ms scan time. 250 ms needs ceil(2.5) = 3 waits, and the third
// wait's tick also reads. 0 ms reads on the first tick, and the count still ends at 100.
TEST(ScanCycle, ADelayTakesTheCeilingOfItsScanTimeStepsAndEndsInARead) {
  const std::vector<std::string> wait = {"event.wait(100)"};
  const std::vector<std::string> waitAndRead = {"event.wait(100)", "DriverReadScan(1)"};
  const std::vector<std::string> read = {"DriverReadScan(1)"};
  struct Case {
    std::uint32_t delayMs;
    std::vector<std::vector<std::string>> ticks;
    std::uint32_t elapsed;
  };
  const Case cases[] = {
      {250, {wait, wait, waitAndRead, read}, 300},
      {300, {wait, wait, waitAndRead, read}, 300},
      {0, {read, read}, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delayMs);
    TestRig rig;
    Started(rig);
    StartDelay(rig, c.delayMs);
    EXPECT_EQ(TickByTick(rig, static_cast<int>(c.ticks.size())), c.ticks);
    EXPECT_EQ(rig.unit.DelayElapsedMs, c.elapsed);
    EXPECT_FALSE(rig.unit.DelayPending);
    EXPECT_FALSE(rig.unit.ScanBusy);
  }
}

TEST(ScanCycle, AfterStopTheDelayNoLongerWaitsButRunsItsFullCount) {
  TestRig rig;
  Started(rig);
  StartDelay(rig, 400);
  const double start = rig.platform.clock.now();
  // The event is not set yet, so the wait takes its full 100 ms.
  rig.platform.tick();  // waits the whole 100 ms
  rig.stopEvent().set();
  EXPECT_EQ(Reads(rig.driver), 0);
  // Once the event is set the waits return at once, but ticks 2 and 3 only bring the count to 300
  // of 400, so they do not read.
  rig.platform.runTicks(2);
  EXPECT_EQ(Reads(rig.driver), 0);
  rig.platform.tick();
  EXPECT_EQ(Reads(rig.driver), 1);
  // The virtual clock counts in days; MsPerDay converts to milliseconds.
  const double elapsedMs = (rig.platform.clock.now() - start) * test::VirtualClock::MsPerDay;
  EXPECT_NEAR(elapsedMs, 4 * 250 + 100, 1e-3);  // four timer intervals, one wait
}

TEST(ScanCycle, ADelayCountStopsAtTheTopOfItsRangeInsteadOfWrapping) {
  TestRig rig;
  Started(rig);
  StartDelay(rig, std::numeric_limits<std::uint32_t>::max());
  // 40 ms short of the top, so adding a 100 ms step would pass it.
  rig.unit.DelayElapsedMs = std::numeric_limits<std::uint32_t>::max() - 40;
  rig.platform.tick();
  EXPECT_EQ(rig.unit.DelayElapsedMs, std::numeric_limits<std::uint32_t>::max());
  EXPECT_FALSE(rig.unit.DelayPending);
  EXPECT_EQ(Reads(rig.driver), 1);
}

TEST(ScanCycle, ADelayIsCountedOnlyWhileASeriesRuns) {
  TestRig rig;
  Started(rig);
  StartDelay(rig, 1000);
  // With no series running, the tick reads at once, neither waiting nor counting.
  rig.unit.EpisodicActive = false;
  rig.platform.tick();
  EXPECT_EQ(rig.journal.entries, std::vector<std::string>{"DriverReadScan(1)"});
  EXPECT_EQ(rig.unit.DelayElapsedMs, 0u);
}

TEST(ScanCycle, AFailureInATickShutsDownAfterTellingTheOperatorAndEndsAsAFailure) {
  struct Case {
    const char* name;
    void (*arrange)(TestRig&);
  };
  const Case cases[] = {
      {"complete status, no array", [](TestRig& rig) { rig.driver.queueNullScan(0); }},
      {"the driver fails",
       [](TestRig& rig) { rig.driver.failNext(DriverOp::ReadScan, Failure("driver gone")); }},
      {"the retry fails",
       [](TestRig& rig) {
         rig.driver.queueStatus(2);
         rig.platform.script(Answer::Press(Button::Retry));
         rig.driver.failNext(DriverOp::SetScanTime, std::runtime_error("driver gone"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRig rig;
    Started(rig);
    c.arrange(rig);
    // The Ok comes two ticks later. No read happens in those ticks because the timer was stopped
    // before the box opened.
    rig.platform.script(Answer::Press(Button::Ok).afterTicks(2));

    rig.platform.tick();

    const std::vector<test::ShownBox>& boxes = rig.platform.boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, HardwareFailureText);
    EXPECT_EQ(boxes.back().type, BoxType::Error);
    EXPECT_EQ(boxes.back().buttons, Button::Ok);
    EXPECT_FALSE(boxes.back().timerEnabled);  // stopped before the box
    EXPECT_EQ(Reads(rig.driver), 1);          // no tick ran while it was open
    EXPECT_EQ(std::count(rig.driver.calls().begin(), rig.driver.calls().end(), "DriverClose()"), 1);
    EXPECT_EQ(rig.platform.closeRequests(), 1);
    EXPECT_TRUE(rig.unit.EndedByFailure) << "the exit status must tell of the failure";
    EXPECT_TRUE(rig.unit.DeviceClosed);
    // ScanBusy stays set, so nothing reads after the shutdown.
    EXPECT_TRUE(rig.unit.ScanBusy);
    // The shutdown comes after the box, the window's closing last.
    const auto& journal = rig.journal.entries;
    // The failure box must come before DriverClose, and the request to close the window must be
    // the last entry.
    const auto box = std::find_if(journal.begin(), journal.end(), [](const std::string& e) {
      return e.starts_with("messageBox(") && e.find("Hardware") != std::string::npos;
    });
    const auto close = std::find(journal.begin(), journal.end(), "DriverClose()");
    EXPECT_LT(box, close);
    EXPECT_EQ(journal.back(), "closeMainWindow()");
  }
}

// What the driver library said of its failure went only to stderr, which a
// window's user never sees: the box now holds it under its lines.
TEST(ScanCycle, ADriverFailureInATickIsNamedUnderTheBoxsLines) {
  constexpr const char* Cause =
      "Driver failure: RAZEZI_SIM_SCENE: /tmp/scene: \"smaple\" is no scene, expected lamp, "
      "dark, blank or sample";
  struct Case {
    const char* name;
    void (*arrange)(TestRig&, const char*);
  };
  const Case cases[] = {
      {"the read fails",
       [](TestRig& rig, const char* cause) {
         rig.driver.failNext(DriverOp::ReadScan, DriverFailure(cause));
       }},
      {"the retry fails",
       [](TestRig& rig, const char* cause) {
         rig.driver.queueStatus(2);
         rig.platform.script(Answer::Press(Button::Retry));
         rig.driver.failNext(DriverOp::SetScanTime, DriverFailure(cause));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRig rig;
    Started(rig);
    c.arrange(rig, Cause);
    rig.platform.script(Answer::Press(Button::Ok));

    rig.platform.tick();

    const std::vector<test::ShownBox>& boxes = rig.platform.boxes();
    ASSERT_FALSE(boxes.empty());
    // The cause follows the box's fixed lines after one more '\r'.
    EXPECT_EQ(boxes.back().text, std::string(HardwareFailureText) + "\r" + Cause);
    EXPECT_EQ(boxes.back().type, BoxType::Error);
    EXPECT_TRUE(rig.unit.EndedByFailure);
    EXPECT_EQ(std::count(rig.driver.calls().begin(), rig.driver.calls().end(), "DriverClose()"), 1);
  }
}

TEST(ScanCycle, AnInvalidFloatOperationEndsTheTickQuietly) {
  TestRig rig;
  Started(rig);
  // This failure shows no box and closes nothing.
  rig.driver.failNext(DriverOp::ReadScan, InvalidFloatOperation("invalid operation"));
  rig.platform.tick();
  EXPECT_TRUE(rig.platform.boxes().empty());
  EXPECT_TRUE(rig.unit.ScanBusy);  // as the read left it
  EXPECT_FALSE(rig.unit.DeviceClosed);
  EXPECT_TRUE(rig.platform.scriptedTimer().enabled());
  rig.platform.tick();
  // The read left ScanBusy set and nothing cleared it, so the second tick does not read.
  EXPECT_EQ(Reads(rig.driver), 1);
}

}  // namespace
}  // namespace razezi
