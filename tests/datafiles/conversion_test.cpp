/*
 * Tests the conversion of an episodic record file into a text table, started by
 * rig.form.Co1Click(). Each test first scripts the user's answers in the order the boxes appear:
 * the open dialog, the skip-count input, the coefficient confirmation and then the final report or
 * error box. It then checks the table written beside the record file under the same name plus "x",
 * the message boxes shown, the live calibration and whether the program asked to close. Expected
 * tables come from ReferencePasses run on the same bytes with the same skip, count, coefficients
 * and separator.
 */
#include "datafiles/episodic_conversion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "conversion_fixtures.h"
#include "platform/failure.h"
#include "platform/utf8_path.h"
#include "test_rig.h"

namespace razezi::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;

// Quiet NaN and infinity, used as header values for both the coefficient and the episode-count
// cases.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// The three-episode series of the conversion's worked example.
std::vector<Scan> ExampleRecords() {
  // The header claims three episodes and two data records follow, so with a skip of 0 the header's
  // own pixels form the first column of values.
  std::vector<Scan> records = {HeaderRecord(3), DataRecord(1, 1100), DataRecord(2, 2200)};
  // Pixels 1 and 2 are overwritten so the second and third table lines hold short, easily read
  // values: 812/820 and 815/818.
  records[1][1] = 812;
  records[1][2] = 815;
  records[2][1] = 820;
  records[2][2] = 818;
  return records;
}

// Fills only slot 1, the slot that HeaderRecord's coefficients and DefaultCoefficients use, so it
// can be compared with what the conversion used.
Calibration Coefficients(float c1, float c2, float c3) {
  Calibration cal;
  cal.CalC1[1] = c1;
  cal.CalC2[1] = c2;
  cal.CalC3[1] = c3;
  return cal;
}

// Same values as DefaultCoefficients and HeaderRecord's defaults, so ReferencePasses with Defaults
// matches a header written without explicit coefficients.
const Calibration Defaults = Coefficients(0.34536F, 0.000032F, 337.6F);

// One message box as shown, compared by value; operator<< lets gmock print a readable mismatch.
struct Message {
  BoxType type;
  std::string text;
  Button buttons;
  friend bool operator==(const Message&, const Message&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Message& m) {
    return os << Name(m.type) << " \"" << m.text << "\" " << Name(m.buttons);
  }
};

class ConvertEP : public testing::Test {
protected:
  // The device must be open after activation, because two tests check that a failure closes it;
  // the journal is cleared so only entries from the conversion remain.
  void SetUp() override {
    rig.form.DoActivate();
    ASSERT_FALSE(rig.unit.DeviceClosed);
    rig.journal.entries.clear();
  }

  // Gives the UTF-8 path of a file in the rig's folder, in the form the open dialog would return
  // it.
  std::string path(const std::string& name) const {
    return Utf8FromPath(rig.dir / PathFromUtf8(name));
  }
  std::string write(const std::string& name, std::string_view bytes) const {
    WriteFile(rig.dir / PathFromUtf8(name), bytes);
    return path(name);
  }
  // The user picks `file` and answers the skip count.
  void choose(const std::string& file, const std::string& skip = "0") {
    // Answers are consumed in script order, so the file must be picked before the skip count is
    // typed.
    rig.platform.script(Answer::Open(file));
    rig.platform.script(Answer::Type(skip));
  }
  // Keeps only message boxes; file dialogs and input boxes are left out, so message indexes count
  // messages alone.
  std::vector<Message> messages() const {
    std::vector<Message> shown;
    for (const ShownBox& box : rig.platform.boxes()) {
      if (box.kind == BoxKind::Message) shown.push_back({box.type, box.text, box.buttons});
    }
    return shown;
  }
  // Compares bit patterns rather than float values, so -0.0 and +0.0 differ and a NaN equals
  // itself.
  void expectCoefficients(float c1, float c2, float c3, float c4) const {
    const Calibration& cal = rig.unit.cal;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(cal.CalC1[1]), std::bit_cast<std::uint32_t>(c1));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(cal.CalC2[1]), std::bit_cast<std::uint32_t>(c2));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(cal.CalC3[1]), std::bit_cast<std::uint32_t>(c3));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(cal.CalC4[1]), std::bit_cast<std::uint32_t>(c4));
  }
  // What dialogs changed since the start-up: the failure path undoes it.
  void editCoefficientsSinceStartUp() {
    // 9, 9, 900 and 9 differ from every coefficient that a header or the defaults carry, so any
    // overwrite of the live calibration shows up in expectCoefficients.
    rig.unit.cal.CalC1[1] = 9;
    rig.unit.cal.CalC2[1] = 9;
    rig.unit.cal.CalC3[1] = 900;
    rig.unit.cal.CalC4[1] = 9;
  }

  TestRig rig;
};

// One run of the worked example: the typed skip text, the decimal separator, the skip as parsed,
// the first three expected lines and the report text.
struct ExampleCase {
  const char* name;
  std::string skip;
  char separator;
  std::int32_t skipCount;  // as IntegerFromText takes it
  std::vector<std::string> firstLines;
  std::string report;
};

// Names the parameterised test after the case instead of dumping its fields.
void PrintTo(const ExampleCase& c, std::ostream* os) { *os << c.name; }

class ConvertEPExample : public ConvertEP, public testing::WithParamInterface<ExampleCase> {};

// Two Ok presses are scripted: one for the coefficient confirmation and one for the report.
TEST_P(ConvertEPExample, WritesTheTableAndReportsItsColumns) {
  const ExampleCase& c = GetParam();
  rig.platform.setDecimalSeparator(c.separator);
  const std::string bytes = FileBytes(ExampleRecords());
  const std::string file = write("run.EP1", bytes);
  choose(file, c.skip);
  rig.platform.script(Answer::Press(Button::Ok));
  rig.platform.script(Answer::Press(Button::Ok));

  rig.form.Co1Click();

  // The table's name is the record file's full name with "x" appended, so "run.EP1" gives
  // "run.EP1x".
  const std::optional<std::string> table = ReadFile(PathFromUtf8(file + "x"));
  ASSERT_TRUE(table.has_value());
  const std::vector<std::string> lines = Lines(*table);
  // Every line ReferencePasses writes ends in " \r\n", so this count matches one line per pixel.
  ASSERT_EQ(lines.size(), 2051u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), c.firstLines);
  EXPECT_EQ(*table, ReferencePasses(bytes, c.skipCount, 3, Defaults, c.separator));
  // The confirmation shows c1 doubled and c2 multiplied by four (0.34536 becomes 0.69072, 0.000032
  // becomes 0.000128) and c3 as stored.
  EXPECT_THAT(messages(), ElementsAre(Message{BoxType::Confirmation,
                                              "c1=0.690720021725 c2=0.000128000000 c3=337.600",
                                              Button::No | Button::Ok},
                                      Message{BoxType::Information, c.report, Button::Ok}));
  // A successful conversion leaves the program running.
  EXPECT_EQ(rig.platform.closeRequests(), 0);
}

// Across the first three lines, the wavelengths 337.6, 337.9 and 338.3 agree with c3 + c1·i +
// c2·i²: for pixel 2, 337.6 + 0.69072 + 0.000128 = 338.29. With skip "AtTheEnd" no record index
// reaches 3, so each line is just " ". "$7FFFFFFF" parses to the largest int32.
INSTANTIATE_TEST_SUITE_P(
    SkipCounts, ConvertEPExample,
    testing::Values(
        ExampleCase{"Zero",
                    "0",
                    '.',
                    0,
                    {"  337.6  0.000E+000  1.100E+003  2.200E+003 ",
                     "  337.9  3.000E+000  8.120E+002  8.200E+002 ",
                     "  338.3  0.000E+000  8.150E+002  8.180E+002 "},
                    "Spectral episodes = 3"},
        ExampleCase{"One",
                    "1",
                    '.',
                    1,
                    {"  337.6  1.100E+003  2.200E+003 ", "  337.9  8.120E+002  8.200E+002 ",
                     "  338.3  8.150E+002  8.180E+002 "},
                    "Spectral episodes = 2"},
        // The values take the user's separator, the wavelengths keep the point.
        ExampleCase{"ZeroWithCommaSeparator",
                    "0",
                    ',',
                    0,
                    {"  337.6  0,000E+000  1,100E+003  2,200E+003 ",
                     "  337.9  3,000E+000  8,120E+002  8,200E+002 ",
                     "  338.3  0,000E+000  8,150E+002  8,180E+002 "},
                    "Spectral episodes = 3"},
        // Every record is taken over, but none has the index -1: no
        // wavelengths.
        ExampleCase{
            "Negative",
            "-1",
            '.',
            -1,
            {"  0.000E+000  1.100E+003  2.200E+003 ", "  3.000E+000  8.120E+002  8.200E+002 ",
             "  0.000E+000  8.150E+002  8.180E+002 "},
            "Spectral episodes = 3"},
        ExampleCase{"AtTheEnd", "3", '.', 3, {" ", " ", " "}, "Spectral episodes = 0"},
        ExampleCase{
            "Largest", "$7FFFFFFF", '.', 2147483647, {" ", " ", " "}, "Spectral episodes = 0"}));

// The first run picks a file that is not a record file and dismisses its error; the second run
// cancels the dialog. That leaves three boxes: dialog, error, dialog.
TEST_F(ConvertEP, OpensTheDialogAsConfiguredAndOffersTheLastFileNextTime) {
  const std::string file = write("run.dat", "not a record file");
  rig.platform.script(Answer::Open(file));
  rig.platform.script(Answer::Press(Button::Ok));
  rig.platform.script(Answer::CancelOpen());

  rig.form.Co1Click();
  rig.form.Co1Click();

  ASSERT_EQ(rig.platform.boxes().size(), 3u);
  const FileDialogOptions& first = rig.platform.boxes()[0].dialog;
  EXPECT_EQ(first.title, "Convert Episodic to text... creates *.EP1x");
  EXPECT_EQ(first.filterDescription, "Episodic Spectra (*.EP*)");
  EXPECT_EQ(first.filterPattern, "*.EP*");
  EXPECT_EQ(first.defaultExtension, "EP*");
  EXPECT_EQ(first.initialName, "");
  EXPECT_FALSE(first.promptOverwrite);
  EXPECT_TRUE(first.keepCurrentFolder);
  EXPECT_TRUE(first.existingFilesOnly);
  // The second dialog starts on the path the first dialog returned.
  EXPECT_EQ(rig.platform.boxes()[2].dialog.initialName, file);
}

// One file name to try; converted tells whether a table should appear.
struct NameCase {
  const char* name;
  const char* file;
  // When false, the header is dropped and the file starts with a data record.
  bool headerFirst;  // the file begins with a header record
  bool converted;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ConvertEPName : public ConvertEP, public testing::WithParamInterface<NameCase> {};

// A recording named by the rule from "kin.2024-01-15" used to be ignored
// without a word.
TEST_P(ConvertEPName, FaultGuardWithoutDotEPOnlyARecordingIsConvertedAndNothingElseSilently) {
  const NameCase& c = GetParam();
  std::vector<Scan> records = ExampleRecords();
  if (!c.headerFirst) records.erase(records.begin());
  const std::string file = write(c.file, FileBytes(records));
  if (c.converted) {
    choose(file);
    rig.platform.script(Answer::Press(Button::Ok));
    rig.platform.script(Answer::Press(Button::Ok));
  } else {
    rig.platform.script(Answer::Open(file));
    rig.platform.script(Answer::Press(Button::Ok));
  }
  editCoefficientsSinceStartUp();

  rig.form.Co1Click();

  EXPECT_EQ(std::filesystem::exists(PathFromUtf8(file + "x")), c.converted);
  if (c.converted) {
    EXPECT_EQ(messages().back().text, "Spectral episodes = 3");
  } else {
    EXPECT_THAT(
        messages(),
        ElementsAre(Message{BoxType::Error, "Not an episodic record file: " + file, Button::Ok}));
    // A refused file must leave the calibration edited since start-up unchanged.
    expectCoefficients(9, 9, 900, 9);
  }
}

INSTANTIATE_TEST_SUITE_P(Names, ConvertEPName,
                         testing::Values(NameCase{"LowerCase", "run.ep1", true, true},
                                         NameCase{"MixedCase", "Run.eP7", true, true},
                                         NameCase{"NamedByTheRuleFromADate", "kin.2024-01-11", true,
                                                  true},
                                         NameCase{"OtherExtension", "run.dat", false, false},
                                         NameCase{"NoDot", "runEP1", false, false}));

// The parameter is the byte length kept from a single header record.
class ConvertEPShortFile : public ConvertEP, public testing::WithParamInterface<std::size_t> {};

TEST_P(ConvertEPShortFile, TakesTheFailurePath) {
  // Lengths 0, 1 and RecordSize - 1 are all short of one whole record.
  const std::string file = write("short.EP1", FileBytes({HeaderRecord(3)}).substr(0, GetParam()));
  choose(file);
  // Only the error box needs an answer; no confirmation is shown for a file without a whole
  // header.
  rig.platform.script(Answer::Press(Button::Ok));
  editCoefficientsSinceStartUp();

  rig.form.Co1Click();

  // An empty string rather than nullopt: the table file is created but nothing is written to it.
  EXPECT_EQ(ReadFile(PathFromUtf8(file + "x")), "");
  EXPECT_THAT(messages(),
              ElementsAre(Message{BoxType::Error, "Episodic file problem: " + file, Button::Ok}));
  // The calibration in force, edited since the start-up, stays in force.
  expectCoefficients(9, 9, 900, 9);
  EXPECT_EQ(rig.platform.closeRequests(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ConvertEPShortFile, testing::Values(0u, 1u, RecordSize - 1));

// A header's coefficients and whether the conversion accepts them.
struct CoefficientCase {
  const char* name;
  float c1, c2, c3;
  bool usable;
};

void PrintTo(const CoefficientCase& c, std::ostream* os) { *os << c.name; }

class ConvertEPCoefficients : public ConvertEP,
                              public testing::WithParamInterface<CoefficientCase> {};

// The checks run on the header's coefficients, not on the live ones. The first message is always
// the confirmation; an unusable set adds a warning before the error, which needs the third
// scripted Ok.
TEST_P(ConvertEPCoefficients, AreCheckedBeforeTheTableIsWrittenAndLeaveTheLiveOnesAlone) {
  const CoefficientCase& c = GetParam();
  std::vector<Scan> records = ExampleRecords();
  records[0] = HeaderRecord(3, c.c1, c.c2, c.c3);
  const std::string file = write("run.EP1", FileBytes(records));
  choose(file);
  rig.platform.script(Answer::Press(Button::Ok));
  rig.platform.script(Answer::Press(Button::Ok));
  if (!c.usable) rig.platform.script(Answer::Press(Button::Ok));
  editCoefficientsSinceStartUp();

  rig.form.Co1Click();

  const std::vector<Message> shown = messages();
  ASSERT_GE(shown.size(), 2u);
  if (c.usable) {
    EXPECT_EQ(shown[1], (Message{BoxType::Information, "Spectral episodes = 3", Button::Ok}));
    EXPECT_EQ(Lines(*ReadFile(PathFromUtf8(file + "x"))).size(), 2051u);
  } else {
    EXPECT_THAT(std::vector<Message>(shown.begin() + 1, shown.end()),
                ElementsAre(Message{BoxType::Warning, "Spectro coefficient failure", Button::Ok},
                            Message{BoxType::Error, "Episodic file problem: " + file, Button::Ok}));
    EXPECT_EQ(ReadFile(PathFromUtf8(file + "x")), "");
  }
  // In both branches the edited live calibration survives.
  expectCoefficients(9, 9, 900, 9);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, ConvertEPCoefficients,
    testing::Values(CoefficientCase{"C3JustBelow170", 0.34536F, 0.000032F, 169.9F, false},
                    CoefficientCase{"C3Of170", 0.34536F, 0.000032F, 170.0F, true},
                    CoefficientCase{"C3Of1700", 0.34536F, 0.000032F, 1700.0F, true},
                    CoefficientCase{"C3JustAbove1700", 0.34536F, 0.000032F, 1700.1F, false},
                    CoefficientCase{"ZeroC1", 0.0F, 0.000032F, 337.6F, false},
                    CoefficientCase{"NegativeZeroC2", 0.34536F, -0.0F, 337.6F, false},
                    CoefficientCase{"NegativeC1AndC2", -0.3F, -0.00002F, 337.6F, true},
                    CoefficientCase{"NaNC1", NaN, 0.000032F, 337.6F, false},
                    CoefficientCase{"NaNC2", 0.34536F, NaN, 337.6F, false},
                    CoefficientCase{"NaNC3", 0.34536F, 0.000032F, NaN, false},
                    // An infinity gives no wavelength either.
                    CoefficientCase{"FaultGuardInfiniteC1", Inf, 0.000032F, 337.6F, false},
                    CoefficientCase{"FaultGuardNegativeInfiniteC2", 0.34536F, -Inf, 337.6F,
                                    false}));

// slot is the float written to the header's episode total; count is the integer the conversion
// should read from it.
struct CountCase {
  const char* name;
  float slot;
  std::int32_t count;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class ConvertEPEpisodeCount : public ConvertEP, public testing::WithParamInterface<CountCase> {};

// The header plus four data records make five records, which caps the number of columns.
TEST_P(ConvertEPEpisodeCount, ComesFromTheHeaderRoundedHalfToEven) {
  const CountCase& c = GetParam();
  std::vector<Scan> records = {HeaderRecord(c.slot)};
  for (int i = 1; i < 5; ++i) records.push_back(DataRecord(i, 1000.0F * i));
  const std::string bytes = FileBytes(records);
  const std::string file = write("run.EP1", bytes);
  choose(file);
  rig.platform.script(Answer::Press(Button::Ok));
  rig.platform.script(Answer::Press(Button::Ok));

  rig.form.Co1Click();

  // For example, 1e8 gives 5 columns because the file ends after five records, and -2 gives 0
  // columns.
  const std::int64_t columns = std::clamp<std::int32_t>(c.count, 0, 5);
  EXPECT_EQ(messages().back().text, "Spectral episodes = " + std::to_string(columns));
  // ReferencePasses takes the unclamped count, since its loop stops on its own at the end of the
  // file or at zero.
  EXPECT_EQ(ReadFile(PathFromUtf8(file + "x")), ReferencePasses(bytes, 0, c.count, Defaults, '.'));
}

// 2.5 rounds to 2 and 3.5 rounds to 4, so ties go to the even integer; NaN and infinity both give
// 0.
INSTANTIATE_TEST_SUITE_P(Slots, ConvertEPEpisodeCount,
                         testing::Values(CountCase{"TwoAndAHalf", 2.5F, 2},
                                         CountCase{"ThreeAndAHalf", 3.5F, 4},
                                         CountCase{"Zero", 0.0F, 0},
                                         CountCase{"Negative", -2.0F, -2}, CountCase{"NaN", NaN, 0},
                                         CountCase{"Infinite", Inf, 0},
                                         // A continuous series, stopped after five.
                                         CountCase{"Continuous", 1e8F, 100000000}));

// The header claims 10 episodes, but only three whole records exist. The 100 trailing bytes are
// too short to be a record, so the report stays at 3.
TEST_F(ConvertEP, PieceAfterTheLastWholeRecordIsNoRecord) {
  std::vector<Scan> records = ExampleRecords();
  records[0][episodic::EpisodeTotalSlot] = 10;
  const std::string file = write("torn.EP1", FileBytes(records, std::string(100, '\x7F')));
  choose(file);
  rig.platform.script(Answer::Press(Button::Ok));
  rig.platform.script(Answer::Press(Button::Ok));

  rig.form.Co1Click();

  EXPECT_EQ(messages().back().text, "Spectral episodes = 3");
  EXPECT_EQ(ReadFile(PathFromUtf8(file + "x")),
            ReferencePasses(*ReadFile(PathFromUtf8(file)), 0, 10, Defaults, '.'));
}

// Pressing No opens three inputs for c1, c2 and c3, and the final Ok answers the report.
TEST_F(ConvertEP, NoInTheConfirmationConvertsWithTheEnteredCoefficientsWithoutSavingThem) {
  const std::string bytes = FileBytes(ExampleRecords());
  const std::string file = write("run.EP1", bytes);
  choose(file);
  rig.platform.script(Answer::Press(Button::No));
  rig.platform.script(Answer::Type("0.8"));
  rig.platform.script(Answer::Type("0.0002"));
  rig.platform.script(Answer::Type("400"));
  rig.platform.script(Answer::Press(Button::Ok));

  rig.form.Co1Click();

  // The typed 0.8 and 0.0002 reach the table as 0.4 and 0.00005, the inverse of the confirmation's
  // doubling and quadrupling; 400 stays as typed.
  const Calibration entered = Coefficients(0.4F, 0.00005F, 400.0F);
  const std::string table = *ReadFile(PathFromUtf8(file + "x"));
  EXPECT_EQ(Lines(table)[0], "  400.0  0.000E+000  1.100E+003  2.200E+003 ");
  EXPECT_EQ(table, ReferencePasses(bytes, 0, 3, entered, '.'));
  // The start-up calibration (c4 of 0), the saved c3 and the absent settings file show the typed
  // values were neither kept nor saved.
  expectCoefficients(0.34536F, 0.000032F, 337.6F, 0.0F);
  EXPECT_EQ(rig.unit.cal.SavedC3, 337.6F);
  EXPECT_FALSE(std::filesystem::exists(rig.unit.settingsFile));
}

// The Ok on the error box also checks that no table exists yet. The boxes are: dialog, input,
// error, then input again at index 3, prefilled with the rejected text.
TEST_F(ConvertEP, FaultGuardSkipCountThatIsNoIntegerIsShownAndAskedAgainWithTheTypedText) {
  const std::string bytes = FileBytes(ExampleRecords());
  const std::string file = write("run.EP1", bytes);
  choose(file, "abc");
  rig.platform.script(Answer::Press(Button::Ok).during([&] {
    EXPECT_FALSE(std::filesystem::exists(PathFromUtf8(file + "x")));
  }));
  rig.platform.script(Answer::Type("1"));
  rig.platform.script(Answer::Press(Button::Ok));
  rig.platform.script(Answer::Press(Button::Ok));

  rig.form.Co1Click();

  const std::vector<ShownBox>& boxes = rig.platform.boxes();
  ASSERT_GE(boxes.size(), 4u);
  EXPECT_EQ(boxes[3].kind, BoxKind::Input);
  EXPECT_EQ(boxes[3].caption, "Number of Episodes to skip");
  EXPECT_EQ(boxes[3].text, "abc");
  EXPECT_EQ(messages().front(),
            (Message{BoxType::Error, "''abc'' is not a valid integer value.", Button::Ok}));
  // The retyped skip of 1 drops the header column, which leaves 2 episodes.
  EXPECT_EQ(messages().back(),
            (Message{BoxType::Information, "Spectral episodes = 2", Button::Ok}));
  EXPECT_EQ(ReadFile(PathFromUtf8(file + "x")), ReferencePasses(bytes, 1, 3, Defaults, '.'));
  EXPECT_EQ(rig.platform.closeRequests(), 0);
}

// The record file is deleted while the open dialog is up, so it is gone when the conversion reads
// it.
TEST_F(ConvertEP, RecordFileGoneAfterTheDialogEndsTheProgramWithoutTheFailurePath) {
  const std::string file = write("gone.EP1", FileBytes(ExampleRecords()));
  rig.platform.script(
      Answer::Open(file).during([&] { std::filesystem::remove(PathFromUtf8(file)); }));
  rig.platform.script(Answer::Type("0"));
  rig.platform.script(Answer::Press(Button::Ok));
  editCoefficientsSinceStartUp();

  rig.form.Co1Click();

  // Only "File not found." appears, with no confirmation and no coefficient error, and the program
  // asks to close once.
  EXPECT_THAT(messages(), ElementsAre(Message{BoxType::Error, "File not found.", Button::Ok}));
  EXPECT_EQ(ReadFile(PathFromUtf8(file + "x")), "");
  expectCoefficients(9, 9, 900, 9);
  EXPECT_EQ(rig.platform.closeRequests(), 1);
}

// A 3,000,000-byte old table must be replaced entirely, so the exact match also rules out leftover
// bytes.
TEST_F(ConvertEP, ReplacesAnExistingTable) {
  const std::string bytes = FileBytes(ExampleRecords());
  const std::string file = write("run.EP1", bytes);
  write("run.EP1x", std::string(3'000'000, 'x'));
  choose(file);
  rig.platform.script(Answer::Press(Button::Ok));
  rig.platform.script(Answer::Press(Button::Ok));

  rig.form.Co1Click();

  EXPECT_EQ(ReadFile(PathFromUtf8(file + "x")), ReferencePasses(bytes, 0, 3, Defaults, '.'));
}

// Three driver scans arrive through ticks during the passes. They must all be read into
// EpisodeRecord without any of their 7777 values reaching the table.
TEST_F(ConvertEP, ScansDuringTheConversionNeitherStopNorReachTheTable) {
  const std::string bytes = FileBytes(ExampleRecords());
  const std::string file = write("run.EP1", bytes);
  Scan scan;
  scan.fill(7777.0F);
  for (int i = 0; i < 3; ++i) rig.driver.queueScan(scan);
  rig.platform.tickDuringWork(3);
  choose(file);
  rig.platform.script(Answer::Press(Button::Ok));
  rig.platform.script(Answer::Press(Button::Ok));

  rig.form.Co1Click();

  EXPECT_EQ(ReadFile(PathFromUtf8(file + "x")), ReferencePasses(bytes, 0, 3, Defaults, '.'));
  EXPECT_EQ(rig.driver.pendingReads(), 0u);
  EXPECT_THAT(rig.unit.EpisodeRecord, Each(7777.0F));
  // One progress title for the whole conversion, and progress finishes at 1.0.
  EXPECT_EQ(rig.platform.progressTitles().size(), 1u);
  EXPECT_EQ(rig.platform.latestProgress(), 1.0);
}

// The typed coefficients used to stay in force after the conversion, so that
// every later snapshot and recording carried them.
TEST_F(ConvertEP, FaultGuardTypedCoefficientsNeverReachTheLiveCalibration) {
  const std::string file = write("run.EP1", FileBytes(ExampleRecords()));
  editCoefficientsSinceStartUp();
  std::vector<float> seenDuringThePasses;
  // Records the live c3 at each tick during the passes; both ticks must still see the edited 900
  // while the table uses the typed 400.
  rig.platform.onTick = [&] { seenDuringThePasses.push_back(rig.unit.cal.CalC3[1]); };
  rig.platform.tickDuringWork(2);
  choose(file);
  rig.platform.script(Answer::Press(Button::No));
  rig.platform.script(Answer::Type("0.8"));
  rig.platform.script(Answer::Type("0.0002"));
  rig.platform.script(Answer::Type("400"));
  rig.platform.script(Answer::Press(Button::Ok));

  rig.form.Co1Click();

  EXPECT_EQ(Lines(*ReadFile(PathFromUtf8(file + "x")))[0],
            "  400.0  0.000E+000  1.100E+003  2.200E+003 ");
  EXPECT_THAT(seenDuringThePasses, ElementsAre(900.0F, 900.0F));
  expectCoefficients(9, 9, 900, 9);
  EXPECT_FALSE(std::filesystem::exists(rig.unit.settingsFile));
}

// Record counts, header included, before and after the file is rewritten during the confirmation.
struct ChangedFileCase {
  const char* name;
  int recordsAtOpen;
  int recordsAtThePasses;
};

void PrintTo(const ChangedFileCase& c, std::ostream* os) { *os << c.name; }

class ConvertEPFileChangedWhileABoxIsOpen : public ConvertEP,
                                            public testing::WithParamInterface<ChangedFileCase> {};

// The records were counted when the file opened: a file cut short while the
// confirmation was open ended the program with "I/O error 5".
TEST_P(ConvertEPFileChangedWhileABoxIsOpen, FaultGuardConvertsTheRecordsPresentWhenThePassesStart) {
  const ChangedFileCase& c = GetParam();
  const int most = std::max(c.recordsAtOpen, c.recordsAtThePasses);
  std::vector<Scan> records = {HeaderRecord(10)};
  for (int i = 1; i < most; ++i) records.push_back(DataRecord(i, 100.0F * i));
  const std::string all = FileBytes(records);
  const std::string file = write("run.EP1", all.substr(0, RecordSize * c.recordsAtOpen));
  choose(file);
  // The rewrite happens while the confirmation is open, after the file was first checked.
  rig.platform.script(Answer::Press(Button::Ok).during([&] {
    WriteFile(PathFromUtf8(file), all.substr(0, RecordSize * c.recordsAtThePasses));
  }));
  rig.platform.script(Answer::Press(Button::Ok));

  rig.form.Co1Click();

  EXPECT_EQ(messages().back(),
            (Message{BoxType::Information,
                     "Spectral episodes = " + std::to_string(c.recordsAtThePasses), Button::Ok}));
  // The reference reads the file as it stands after the rewrite.
  EXPECT_EQ(ReadFile(PathFromUtf8(file + "x")),
            ReferencePasses(*ReadFile(PathFromUtf8(file)), 0, 10, Defaults, '.'));
  EXPECT_EQ(rig.platform.closeRequests(), 0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ConvertEPFileChangedWhileABoxIsOpen,
                         testing::Values(ChangedFileCase{"CutShort", 6, 3},
                                         ChangedFileCase{"GrownByASeries", 3, 6}));

// A tick that ended the program during the passes was followed by the
// report, shown on a closed window.
TEST_F(ConvertEP, FaultGuardNoReportOnceATickHasEndedTheProgramDuringThePasses) {
  const std::string file = write("run.EP1", FileBytes(ExampleRecords()));
  rig.driver.failNext(DriverOp::ReadScan, Failure("driver gone"));
  rig.platform.tickDuringWork(1);
  choose(file);
  rig.platform.script(Answer::Press(Button::Ok));
  rig.platform.script(Answer::Press(Button::Ok));  // the hardware failure's box

  rig.form.Co1Click();

  const std::vector<Message> shown = messages();
  // Only the confirmation and the hardware error appear; no report follows once the device is
  // closed and the program has asked to close.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].type, BoxType::Error);
  EXPECT_THAT(shown[1].text, ::testing::StartsWith("Hardware Interface Problem"));
  EXPECT_TRUE(rig.unit.DeviceClosed);
  EXPECT_EQ(rig.platform.closeRequests(), 1);
}

}  // namespace
}  // namespace razezi::test
