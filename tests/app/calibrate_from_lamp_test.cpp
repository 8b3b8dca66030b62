/*
 * Tests Calibrate from Lamp through the form: scans of the virtual instrument's lamp, made from a
 * chosen true calibration, are queued on the rig's driver. The command asks for a scan count,
 * averages that many scans as ticks read them, and shows the fitted calibration for confirmation.
 * OK must put the fit in force and save it with c4 kept at 7. Cancel, too few identified lines or
 * an answer outside 1 to 1000 must leave the calibration and the settings file as they were. The
 * fixture writes c4 and activates the form before each test, and the device must open.
 */
#include "acquisition/calibrate_from_lamp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>

#include "driver/hvdll.h"
#include "environment.h"
#include "test_rig.h"

namespace razezi::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The calibration in force at the start; after Cancel the unit's c1 and c3 must equal these
// exactly.
const Quadratic Settings{0.34536F, 0.000032F, 337.6F};

// A miscalibrated truth: c1 and c2 scaled by dispersion, c3 moved by offsetNm. Off(12, 1.025)
// gives c1 ≈ 0.35399 and c3 = 349.6.
Quadratic Off(double offsetNm, double dispersion) {
  return {Settings.c1 * dispersion, Settings.c2 * dispersion, Settings.c3 + offsetNm};
}

// `count` scans of the virtual instrument's lamp at the program's 100 ms,
// its own calibration `truth`.
std::vector<Scan> LampScans(const Quadratic& truth, int count) {
  // Seventeen significant digits let the simulator read back exactly the values given.
  char calibration[100];
  std::snprintf(calibration, sizeof calibration, "%.17g,%.17g,%.17g", truth.c1, truth.c2, truth.c3);
  // One zero per scan, count entries in all.
  std::string script = "0";
  for (int i = 1; i < count; ++i) script += ",0";
  EXPECT_TRUE(SetVariable("RAZEZI_SIM_CALIBRATION", calibration));
  EXPECT_TRUE(SetVariable("RAZEZI_SIM_STATUSES", script));
  // Read straight from the driver library, not through the rig; a read that leaves data null
  // leaves that scan all zero.
  std::vector<Scan> scans(static_cast<std::size_t>(count));
  EXPECT_EQ(DriverOpen(), 0);
  for (Scan& scan : scans) {
    const float* data = nullptr;
    EXPECT_EQ(DriverReadScan(1, &data), 0);
    if (data != nullptr) std::copy(data, data + PixelCount, scan.begin());
  }
  DriverClose();
  // Unset so these settings do not reach later reads.
  EXPECT_TRUE(UnsetVariable("RAZEZI_SIM_CALIBRATION"));
  EXPECT_TRUE(UnsetVariable("RAZEZI_SIM_STATUSES"));
  return scans;
}

class CalibrateFromLamp : public testing::Test {
protected:
  void SetUp() override {
    // Written before activation, so each test can check that c4 stays 7 in memory and in the saved
    // file.
    rig.writeSettings("[Cal]\r\nc4=7\r\n");
    rig.form.DoActivate();
    ASSERT_FALSE(rig.unit.DeviceClosed);
  }
  // Read in binary so the CR LF line ends compare as written.
  std::optional<std::string> settings() const {
    std::ifstream in(rig.unit.settingsFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The largest absolute difference, in nm, over every pixel between the calibration in force and
  // truth.
  double worstErrorNm(const Quadratic& truth) const {
    const Quadratic now = CalibrationInForce(rig.unit.cal);
    double worst = 0;
    for (int p = 0; p < PixelCount; ++p) worst = std::max(worst, std::abs(now(p) - truth(p)));
    return worst;
  }
  // The command averages these in order as ticks read them.
  void queue(const std::vector<Scan>& scans) {
    for (const Scan& scan : scans) rig.driver.queueScan(scan);
  }

  TestRig rig;
};

// mostErrorNm is checked only after OK; the Cancel case's 0 is never used.
struct OutcomeCase {
  const char* name;
  Quadratic truth;
  Button answer;
  double mostErrorNm;  // after OK
};

// Names each instance in gtest output by its name field.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class CalibrateFromLampOutcome : public CalibrateFromLamp,
                                 public testing::WithParamInterface<OutcomeCase> {};

TEST_P(CalibrateFromLampOutcome, OkStoresAndSavesTheFitKeepingC4AndCancelChangesNothing) {
  const OutcomeCase& c = GetParam();
  // Ten scans, matching the 10 typed into the count box below.
  queue(LampScans(c.truth, 10));
  const std::string before = *settings();
  rig.platform.script(Answer::Type("10"));
  // Ticks go on while the result box is open.
  rig.platform.script(Answer::Press(c.answer).afterTicks(3));

  rig.form.CalibrateFromLamp1Click();
  rig.platform.runTicks(12);

  const std::vector<ShownBox>& boxes = rig.platform.boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Calibrate from Lamp");
  EXPECT_EQ(boxes[0].prompt, "Number of scans to average");
  EXPECT_EQ(boxes[0].text, "10");
  EXPECT_EQ(boxes[1].type, BoxType::Confirmation);
  EXPECT_EQ(boxes[1].buttons, Button::Ok | Button::Cancel);
  EXPECT_THAT(boxes[1].text, StartsWith("Hg-Ar lamp lines (air wavelengths): "));
  EXPECT_THAT(boxes[1].text, HasSubstr("Unit 1 c1                         0.690720021725"));
  // c4 stays 7 whether the answer is OK or Cancel.
  EXPECT_EQ(rig.unit.cal.CalC4[1], 7.0F);
  if (c.answer == Button::Ok) {
    EXPECT_LT(worstErrorNm(c.truth), c.mostErrorNm);
    EXPECT_THAT(*settings(), HasSubstr("c4=7.000000000000\r\n"));
    EXPECT_NE(*settings(), before);
  } else {
    EXPECT_EQ(CalibrationInForce(rig.unit.cal).c1, Settings.c1);
    EXPECT_EQ(CalibrationInForce(rig.unit.cal).c3, Settings.c3);
    EXPECT_EQ(*settings(), before);
  }
  // Every outcome ends with no lamp average pending, no scan busy, every queued read consumed and
  // no close requested.
  EXPECT_FALSE(rig.unit.lampAverage.has_value());
  EXPECT_FALSE(rig.unit.ScanBusy);
  EXPECT_EQ(rig.driver.pendingReads(), 0u);
  EXPECT_EQ(rig.platform.closeRequests(), 0);
}

// A 12 nm offset with 2.5% more dispersion, accepted and cancelled, and a lamp that already
// matches Settings, which must still fit within 0.02 nm.
INSTANTIATE_TEST_SUITE_P(
    Instruments, CalibrateFromLampOutcome,
    testing::Values(OutcomeCase{"MiscalibratedOk", Off(12, 1.025), Button::Ok, 0.05},
                    OutcomeCase{"MiscalibratedCancel", Off(12, 1.025), Button::Cancel, 0},
                    OutcomeCase{"AlreadyRightOk", Settings, Button::Ok, 0.02}));

TEST_F(CalibrateFromLamp, ThreeLinesOnlyAreRefusedWithTheReasonAndNothingChanges) {
  // The lamp less all but three of its lines (Hg 435.8 and 546.1 nm, Ar
  // 912.3 nm): the dark level elsewhere.
  std::vector<Scan> scans = LampScans(Settings, 3);
  // Each pixel more than 7 from 277, 573 or 1465 becomes flat 300 plus a ripple of p % 3, so only
  // three peaks remain.
  for (Scan& scan : scans) {
    for (int p = 0; p < PixelCount; ++p) {
      const bool kept = std::abs(p - 277) < 8 || std::abs(p - 573) < 8 || std::abs(p - 1465) < 8;
      if (!kept) scan[p] = 300.0F + static_cast<float>(p % 3);
    }
  }
  queue(scans);
  const std::string before = *settings();
  rig.platform.script(Answer::Type("3"));
  rig.platform.script(Answer::Press(Button::Ok));

  rig.form.CalibrateFromLamp1Click();
  rig.platform.runTicks(3);

  ASSERT_EQ(rig.platform.boxes().size(), 2u);
  EXPECT_EQ(rig.platform.boxes()[1].type, BoxType::Warning);
  // Five identified lines are the least accepted; three give a Warning in place of the
  // confirmation.
  EXPECT_EQ(rig.platform.boxes()[1].text,
            "Calibration refused: 3 lamp lines identified (of 3 found), at least 5 are needed.");
  EXPECT_EQ(CalibrationInForce(rig.unit.cal).c3, Settings.c3);
  EXPECT_EQ(*settings(), before);
}

TEST_F(CalibrateFromLamp, AveragesOnlyTheScansAfterTheCommandAndNoneAfterTheAverage) {
  Scan flat;
  flat.fill(300.0F);
  rig.driver.queueScan(flat);  // before the command: not averaged
  // This tick reads the first flat scan before the command starts.
  rig.platform.tick();
  queue(LampScans(Off(12, 1.025), 2));
  rig.driver.queueScan(flat);  // after the average: not averaged either
  rig.platform.script(Answer::Type("2"));
  rig.platform.script(Answer::Press(Button::Ok));

  rig.form.CalibrateFromLamp1Click();
  rig.platform.runTicks(3);

  ASSERT_EQ(rig.platform.boxes().size(), 2u);
  EXPECT_EQ(rig.platform.boxes()[1].type, BoxType::Confirmation);
  // A fit within 0.05 nm shows neither flat scan, which has no lines, entered the average.
  EXPECT_LT(worstErrorNm(Off(12, 1.025)), 0.05);
}

class CalibrateFromLampScanCount : public CalibrateFromLamp,
                                   public testing::WithParamInterface<const char*> {};

// Each bad answer runs twice on one fixture, once corrected with 3 and once cancelled; each round
// shows the first input, the error message, then the input again filled with the bad answer.
TEST_P(CalibrateFromLampScanCount, OutsideOneToAThousandIsShownAndAskedAgainWithTheAnswer) {
  const std::string answer = GetParam();
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "then cancelled" : "then corrected");
    ScriptedPlatform& platform = rig.platform;
    const std::size_t before = platform.boxes().size();
    platform.script(Answer::Type(answer));
    platform.script(Answer::Press(Button::Ok));
    platform.script(cancel ? Answer::CancelInput() : Answer::Type("3"));

    rig.form.CalibrateFromLamp1Click();

    ASSERT_EQ(platform.boxes().size(), before + 3);
    EXPECT_EQ(platform.boxes()[before + 1].text,
              "'" + answer + "' is no number of scans from 1 to 1000.");
    EXPECT_EQ(platform.boxes()[before + 2].kind, BoxKind::Input);
    EXPECT_EQ(platform.boxes()[before + 2].text, answer);
    ASSERT_TRUE(rig.unit.lampAverage.has_value());
    // The cancelled round leaves an average of 10 scans wanted, the corrected one 3.
    EXPECT_EQ(rig.unit.lampAverage->wanted(), cancel ? 10 : 3);
    EXPECT_EQ(platform.closeRequests(), 0);
  }
}

// Below range, negative, above range, not a number, and empty.
INSTANTIATE_TEST_SUITE_P(Answers, CalibrateFromLampScanCount,
                         testing::Values("0", "-3", "1001", "ten", ""));

}  // namespace
}  // namespace razezi::test
