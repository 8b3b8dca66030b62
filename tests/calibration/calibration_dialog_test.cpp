/*
 * Drives EditUnitCoefficients and the form's UnitCalCoefficients1Click through a ScriptedPlatform,
 * which replays queued answers to each box it opens and records what it showed. The tests pin the
 * three input boxes of slot 1. c1 is shown doubled and c2 multiplied by four, both with twelve
 * decimals, and c3 with three. Each typed answer is scaled back and stored before the next box
 * opens, and a cancelled box keeps its coefficient. An answer that is no number, or that falls
 * outside the single range, is reported in a message and its box is asked again with the typed
 * text; the fixture tests also check what the click saves to the settings file.
 */
#include "calibration/calibration_dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "file_fixtures.h"
#include "test_rig.h"

namespace razezi::test {
namespace {

using ::testing::ElementsAre;

// Compares floats by their 32 bits, so a test tells apart values that differ only in the last bit
// and no tolerance hides a rounding step.
std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// What LoadCalibration puts into slot 1 without a settings file.
Calibration StartUpDefaults() {
  Calibration cal;
  // Each chained assignment fills slot 1 and its Saved copy with the same float; later tests
  // expect the Saved copies to keep these values after the slot is edited.
  cal.CalC1[1] = cal.SavedC1 = 0.34536F;
  cal.CalC2[1] = cal.SavedC2 = 0.000032F;
  cal.CalC3[1] = cal.SavedC3 = 337.6F;
  cal.CalC4[1] = cal.SavedC4 = 0.0F;
  return cal;
}

// The bytes a save of the start-up values gives: CRLF line ends, c1 and c2 with twelve decimals,
// c3 with three, and 0.34536F shows its float error in the last digits.
const std::string DefaultSettingsFile =
    "[Cal]\r\nc1=0.345360010862\r\nc2=0.000032000000\r\nc3=337.600\r\nc4=0.000000000000\r\n";

// One input box as the platform recorded it; equality and printing let ElementsAre compare and
// report whole boxes.
struct Box {
  std::string caption, prompt, defaultText;
  friend bool operator==(const Box&, const Box&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "{\"" << b.caption << "\", \"" << b.prompt << "\", \"" << b.defaultText << "\"}";
  }
};

// Keeps only input boxes, in the order shown, so message boxes raised for a refused answer do not
// shift the indices the tests use.
std::vector<Box> InputBoxes(const ScriptedPlatform& platform) {
  std::vector<Box> boxes;
  for (const ShownBox& shown : platform.boxes()) {
    if (shown.kind == BoxKind::Input) boxes.push_back({shown.caption, shown.prompt, shown.text});
  }
  return boxes;
}

// A case's answer as a scripted reply: text is typed and confirmed, nothing cancels the box.
Answer AnswerOf(const std::optional<std::string>& text) {
  return text ? Answer::Type(*text) : Answer::CancelInput();
}

// Worked numbers: 0.34536F doubled is shown as 0.690720021725 and 0.000032F times four as
// 0.000128000000. c3's prompt is its own value, while the other two prompts are fixed texts.
TEST(EditUnitCoefficients, ShowsTheThreeBoxesAtTheirDisplayScales) {
  Journal journal;
  ScriptedPlatform platform(journal);
  Calibration cal = StartUpDefaults();
  // One cancel for each box, so no coefficient changes and only the shown texts are checked.
  for (int i = 0; i < 3; ++i) platform.script(Answer::CancelInput());

  EditUnitCoefficients(platform, cal);

  EXPECT_THAT(InputBoxes(platform),
              ElementsAre(Box{"Unit 1 c1", "VIS=0.7  C=0.8", "0.690720021725"},
                          Box{"Unit 1 c2", "VIS=0.00012  C=-0.00015", "0.000128000000"},
                          Box{"Unit 1 c3 (starting wavelength)", "337.600", "337.600"}));
}

// One edit of slot 1: the starting coefficients, the decimal separator the platform reports, one
// answer per box, the floats expected afterwards, and the texts a second, cancelled run shows.
struct EditCase {
  const char* name;
  float c1, c2, c3;  // before
  char separator;
  std::optional<std::string> answers[3];  // nothing: cancelled
  float expectedC1, expectedC2, expectedC3;
  // The default texts the boxes show the next time.
  const char* next[3];
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditUnitCoefficientsStores : public testing::TestWithParam<EditCase> {};

// Runs the edit once with the case's answers and checks the stored bits. It then runs the edit
// again with every box cancelled, to see the default texts the stored values produce.
TEST_P(EditUnitCoefficientsStores, EachAnswerAtItsScale) {
  const EditCase& c = GetParam();
  Journal journal;
  ScriptedPlatform platform(journal);
  // The separator decides how typed answers are parsed; the default texts keep a point whatever it
  // is, as the CommaSeparator case shows.
  platform.setDecimalSeparator(c.separator);
  Calibration cal = StartUpDefaults();
  cal.CalC1[1] = c.c1;
  cal.CalC2[1] = c.c2;
  cal.CalC3[1] = c.c3;
  for (const auto& answer : c.answers) platform.script(AnswerOf(answer));

  EditUnitCoefficients(platform, cal);

  EXPECT_EQ(Bits(cal.CalC1[1]), Bits(c.expectedC1));
  EXPECT_EQ(Bits(cal.CalC2[1]), Bits(c.expectedC2));
  EXPECT_EQ(Bits(cal.CalC3[1]), Bits(c.expectedC3));
  // c4 has no box, so it keeps the start-up zero.
  EXPECT_EQ(cal.CalC4[1], 0.0F);

  for (int i = 0; i < 3; ++i) platform.script(Answer::CancelInput());
  EditUnitCoefficients(platform, cal);
  const std::vector<Box> boxes = InputBoxes(platform);
  // Each run shows three boxes, so indices 3 to 5 belong to the second run.
  ASSERT_EQ(boxes.size(), 6u);
  EXPECT_EQ(boxes[3].defaultText, c.next[0]);
  EXPECT_EQ(boxes[4].defaultText, c.next[1]);
  EXPECT_EQ(boxes[5].defaultText, c.next[2]);
  // The c3 box's prompt repeats its default text.
  EXPECT_EQ(boxes[5].prompt, c.next[2]);
}

// Expectations are traced through the scales. '-0.00015' is stored as -0.00015F/4 and shown times
// four as -0.000150000007. Under a comma separator, '400,5' becomes 400.5F and is shown again as
// 400.500.
INSTANTIATE_TEST_SUITE_P(
    Answers, EditUnitCoefficientsStores,
    testing::Values(EditCase{"AllCancelled",
                             0.34536F,
                             0.000032F,
                             337.6F,
                             '.',
                             {std::nullopt, std::nullopt, std::nullopt},
                             0.34536F,
                             0.000032F,
                             337.6F,
                             {"0.690720021725", "0.000128000000", "337.600"}},
                    EditCase{"DefaultsConfirmed",
                             0.34536F,
                             0.000032F,
                             337.6F,
                             '.',
                             {"0.690720021725", "0.000128000000", "337.600"},
                             0.34536F,
                             0.000032F,
                             337.6F,
                             {"0.690720021725", "0.000128000000", "337.600"}},
                    // The single nearest 0.8, halved; shown doubled it has its digits.
                    EditCase{"C1PointEight",
                             0.34536F,
                             0.000032F,
                             337.6F,
                             '.',
                             {"0.8", std::nullopt, std::nullopt},
                             0.4F,
                             0.000032F,
                             337.6F,
                             {"0.800000011921", "0.000128000000", "337.600"}},
                    // Fifteen characters: the width of 14 does not cut.
                    EditCase{"C2NegativeIsWiderThanItsWidth",
                             0.34536F,
                             0.000032F,
                             337.6F,
                             '.',
                             {std::nullopt, "-0.00015", std::nullopt},
                             0.34536F,
                             -0.00015F / 4,
                             337.6F,
                             {"0.690720021725", "-0.000150000007", "337.600"}},
                    // A c3 taken from a record file has more digits than the box shows:
                    // confirming the box keeps only those shown.
                    EditCase{"C3FromARecordFileLosesDigits",
                             0.34536F,
                             0.000032F,
                             337.6543F,
                             '.',
                             {std::nullopt, std::nullopt, std::nullopt},
                             0.34536F,
                             0.000032F,
                             337.654F,
                             {"0.690720021725", "0.000128000000", "337.654"}},
                    EditCase{"CommaSeparator",
                             0.34536F,
                             0.000032F,
                             337.6F,
                             ',',
                             {"0,8", "-1,2E-4", "400,5"},
                             0.4F,
                             -1.2e-4F / 4,
                             400.5F,
                             {"0.800000011921", "-0.000119999997", "400.500"}}));

// Each during hook runs while the next box is open, so it sees what the previous answer stored.
// '1' halved gives c1 0.5 while box 2 is up, and '2' divided by four gives c2 0.5 while box 3 is
// up.
TEST(EditUnitCoefficients, StoresEachAnswerBeforeTheNextBoxOpens) {
  Journal journal;
  ScriptedPlatform platform(journal);
  Calibration cal = StartUpDefaults();
  std::vector<float> seen;
  platform.script(Answer::Type("1"));
  platform.script(Answer::Type("2").during([&] { seen.push_back(cal.CalC1[1]); }));
  platform.script(Answer::Type("300").during([&] { seen.push_back(cal.CalC2[1]); }));

  EditUnitCoefficients(platform, cal);

  EXPECT_THAT(seen, ElementsAre(0.5F, 0.5F));
  EXPECT_EQ(cal.CalC3[1], 300.0F);
}

// Uses a full TestRig whose form is activated first, so the unit is open before any click.
// settings() gives the bytes of the unit's settings file, or nothing when the file is absent.
class UnitCalCoefficients : public testing::Test {
protected:
  void SetUp() override {
    rig.form.DoActivate();
    ASSERT_FALSE(rig.unit.DeviceClosed);
  }
  std::optional<std::string> settings() const { return ReadBytes(rig.unit.settingsFile); }

  TestRig rig;
};

TEST_F(UnitCalCoefficients, ConfirmedOrCancelledBoxesSaveTheCoefficientsUnchanged) {
  // Both passes start without a settings file, so a file afterwards is one the click wrote.
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "confirmed");
    std::filesystem::remove(rig.unit.settingsFile);
    // Confirming the shown texts must give back the start-up bits, since the expectations below
    // compare bit for bit.
    for (const char* text : {"0.690720021725", "0.000128000000", "337.600"}) {
      rig.platform.script(cancel ? Answer::CancelInput() : Answer::Type(text));
    }

    rig.form.UnitCalCoefficients1Click();

    EXPECT_EQ(Bits(rig.unit.cal.CalC1[1]), Bits(0.34536F));
    EXPECT_EQ(Bits(rig.unit.cal.CalC2[1]), Bits(0.000032F));
    EXPECT_EQ(Bits(rig.unit.cal.CalC3[1]), Bits(337.6F));
    EXPECT_EQ(settings(), DefaultSettingsFile);
  }
  // Neither pass asks the program to close.
  EXPECT_EQ(rig.platform.closeRequests(), 0);
}

// Worked numbers: '0.8' is stored as 0.4F and written 0.400000005960. '-0.00015' divided by four
// is -0.0000375, written -0.000037500002. '400' is written with three decimals.
TEST_F(UnitCalCoefficients, SavesTheEnteredValuesAndKeepsTheStartUpCopies) {
  rig.platform.script(Answer::Type("0.8"));
  rig.platform.script(Answer::Type("-0.00015"));
  rig.platform.script(Answer::Type("400"));

  rig.form.UnitCalCoefficients1Click();

  EXPECT_EQ(settings(),
            "[Cal]\r\nc1=0.400000005960\r\nc2=-0.000037500002\r\nc3=400.000\r\n"
            "c4=0.000000000000\r\n");
  // The Saved copies stay at the start-up values while slot 1 changes.
  EXPECT_EQ(rig.unit.cal.SavedC1, 0.34536F);
  EXPECT_EQ(rig.unit.cal.SavedC3, 337.6F);
  // No scan is left marked busy after the click.
  EXPECT_FALSE(rig.unit.ScanBusy);
}

// A mistyped number used to end the program, and a series recording with it.
TEST_F(UnitCalCoefficients, FaultGuardAnswerThatIsNoNumberIsShownAndItsBoxAskedAgain) {
  // Script order: the c1 answer, a c2 answer with an 'x' that does not parse, Ok on the message
  // box, the c2 box again, then c3.
  rig.platform.script(Answer::Type("0.8"));
  rig.platform.script(Answer::Type("0,6907x"));
  rig.platform.script(Answer::Press(Button::Ok));
  rig.platform.script(Answer::Type("0.0002"));
  rig.platform.script(Answer::Type("400"));

  rig.form.UnitCalCoefficients1Click();

  // The repeated c2 box shows the refused text as its default, so four input boxes appear for
  // three coefficients.
  EXPECT_THAT(InputBoxes(rig.platform),
              ElementsAre(Box{"Unit 1 c1", "VIS=0.7  C=0.8", "0.690720021725"},
                          Box{"Unit 1 c2", "VIS=0.00012  C=-0.00015", "0.000128000000"},
                          Box{"Unit 1 c2", "VIS=0.00012  C=-0.00015", "0,6907x"},
                          Box{"Unit 1 c3 (starting wavelength)", "337.600", "337.600"}));
  EXPECT_THAT(rig.platform.messageTexts(),
              ElementsAre("'0,6907x' is not a valid floating point value."));
  // '0.0002' divided by four is stored and written as 0.000049999999.
  EXPECT_EQ(settings(),
            "[Cal]\r\nc1=0.400000005960\r\nc2=0.000049999999\r\nc3=400.000\r\n"
            "c4=0.000000000000\r\n");
  EXPECT_FALSE(rig.unit.DeviceClosed);
  EXPECT_EQ(rig.platform.closeRequests(), 0);
}

// Answers are typed in box order; only the last box receives a value beyond the single range.
struct BeyondSingleCase {
  const char* name;
  std::vector<std::string> answers;  // the last one is refused
};

void PrintTo(const BeyondSingleCase& c, std::ostream* os) { *os << c.name; }

class UnitCalCoefficientsBeyondSingle : public UnitCalCoefficients,
                                        public testing::WithParamInterface<BeyondSingleCase> {};

// Such an answer used to become an infinity, saved as "+Inf", on which every
// later start-up failed. Cancelled when asked again, its box keeps the
// coefficient it had.
TEST_P(UnitCalCoefficientsBeyondSingle, FaultGuardIsRefusedLikeANonNumberAndCancelKeepsTheValue) {
  const BeyondSingleCase& c = GetParam();
  // After the refused answer comes Ok on its message, then 4 minus answers.size() cancels: one for
  // the re-asked box and one for each box after it. With one answer that is three cancels; with
  // three answers, one.
  for (const std::string& answer : c.answers) rig.platform.script(Answer::Type(answer));
  rig.platform.script(Answer::Press(Button::Ok));
  for (std::size_t box = c.answers.size(); box <= 3; ++box) {
    rig.platform.script(Answer::CancelInput());
  }

  rig.form.UnitCalCoefficients1Click();

  const std::vector<Box> boxes = InputBoxes(rig.platform);
  // Every case opens four input boxes: the answered ones, the re-asked one and the remaining ones.
  ASSERT_EQ(boxes.size(), 4u);
  // The re-asked box's index equals the number of answers, and it shows the refused text.
  EXPECT_EQ(boxes[c.answers.size()].defaultText, c.answers.back());
  EXPECT_THAT(rig.platform.messageTexts(),
              ElementsAre("'" + c.answers.back() + "' is not a valid floating point value."));
  const float kept[] = {0.34536F, 0.000032F, 337.6F};
  const float stored[] = {rig.unit.cal.CalC1[1], rig.unit.cal.CalC2[1], rig.unit.cal.CalC3[1]};
  // Only the refused coefficient is compared with its start-up bits, since earlier answers change
  // theirs.
  EXPECT_EQ(Bits(stored[c.answers.size() - 1]), Bits(kept[c.answers.size() - 1]));
  // The click still saves, so a settings file exists.
  EXPECT_TRUE(settings().has_value());
  EXPECT_EQ(rig.platform.closeRequests(), 0);
}

// Earlier answers in a case are valid ones, so that the refused answer reaches c2 or c3.
INSTANTIATE_TEST_SUITE_P(Answers, UnitCalCoefficientsBeyondSingle,
                         testing::Values(BeyondSingleCase{"C1", {"1e39"}},
                                         // Doubled on the screen, halved when stored: the largest
                                         // single, doubled, is beyond the range all the same.
                                         BeyondSingleCase{"C1TwiceTheLargestSingle", {"6.9e38"}},
                                         BeyondSingleCase{"C2Negative", {"0.8", "-1e39"}},
                                         BeyondSingleCase{"C3", {"0.8", "0.0002", "3.5e38"}}));

}  // namespace
}  // namespace razezi::test
