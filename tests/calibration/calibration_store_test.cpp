/*
 * Checks LoadCalibration, SaveCalibration and WavelengthText against a settings file in a
 * temporary folder. Loading reads the c1 to c4 keys of the Cal section into slot 1 and its Saved
 * copies and keeps the defaults for absent keys. It writes nothing, and on a value that does not
 * convert it throws ConversionError, having stored only the keys before it. Saving writes each
 * coefficient with fixed decimals into that section and leaves every other byte of the file.
 * Coefficients are compared by their bits.
 */
#include "calibration/calibration_store.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include "default_calibration.h"
#include "file_fixtures.h"
#include "platform/failure.h"
#include "temp_dir.h"

namespace razezi {
namespace {

using namespace test;  // the default coefficients and the file helpers

// What saving the defaults into an absent file gives: a new Cal section with CRLF ends, keys in
// order c1 to c4.
const std::string DefaultFile =
    "[Cal]\r\nc1=0.345360010862\r\nc2=0.000032000000\r\nc3=337.600\r\nc4=0.000000000000\r\n";

// The four coefficients of slot 1 as bit patterns, so expectations can use the exact constants of
// the default calibration header.
struct Slot1 {
  std::uint32_t c1, c2, c3, c4;
};

Slot1 Slot1Of(const Calibration& cal) {
  return {Bits(cal.CalC1[1]), Bits(cal.CalC2[1]), Bits(cal.CalC3[1]), Bits(cal.CalC4[1])};
}

// A differing pattern is printed in hex, the form the constants are written in.
void ExpectSlot1(const Calibration& cal, const Slot1& expected) {
  const Slot1 got = Slot1Of(cal);
  EXPECT_EQ(got.c1, expected.c1) << std::hex << "c1 " << got.c1;
  EXPECT_EQ(got.c2, expected.c2) << std::hex << "c2 " << got.c2;
  EXPECT_EQ(got.c3, expected.c3) << std::hex << "c3 " << got.c3;
  EXPECT_EQ(got.c4, expected.c4) << std::hex << "c4 " << got.c4;
}

// Each test gets its own temporary folder, and the file inside starts absent.
class CalibrationFile : public testing::Test {
protected:
  test::TempDir dir;
  std::filesystem::path file = dir / "RAZezi.ini";
};

// A file's content or its absence, the separator passed to LoadCalibration, and the slot 1 bits
// expected, which the Saved copies must match too.
struct LoadCase {
  const char* name;
  std::optional<std::string> content;  // nothing: no file
  char separator;
  Slot1 expected;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadCalibrationReads : public CalibrationFile,
                             public testing::WithParamInterface<LoadCase> {};

TEST_P(LoadCalibrationReads, SlotOneAndItsCopiesWritingNothing) {
  const LoadCase& c = GetParam();
  if (c.content) WriteBytes(file, *c.content);
  Calibration cal;
  LoadCalibration(cal, file, c.separator);
  ExpectSlot1(cal, c.expected);
  EXPECT_EQ(Bits(cal.SavedC1), c.expected.c1);
  EXPECT_EQ(Bits(cal.SavedC2), c.expected.c2);
  EXPECT_EQ(Bits(cal.SavedC3), c.expected.c3);
  EXPECT_EQ(Bits(cal.SavedC4), c.expected.c4);
  // Slot 2 stays zero, since only slot 1 is loaded.
  EXPECT_EQ(cal.CalC1[2], 0.0F);
  // Comparing optionals also proves that loading creates no absent file.
  EXPECT_EQ(ReadBytes(file), c.content);
}

// CommaLocale parses '337,6' with a comma separator into the same bits as the default 337.6F.
// BlanksAndExponents shows that blanks around a value and both exponent forms are accepted.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadCalibrationReads,
    testing::Values(
        LoadCase{"NoFile", std::nullopt, '.', {DefaultC1, DefaultC2, DefaultC3, DefaultC4}},
        // The default texts have a point, which a comma locale must take too.
        LoadCase{
            "NoFileCommaLocale", std::nullopt, ',', {DefaultC1, DefaultC2, DefaultC3, DefaultC4}},
        LoadCase{
            "OnlyC3", "[Cal]\r\nc3=400\r\n", '.', {DefaultC1, DefaultC2, Bits(400.0F), DefaultC4}},
        LoadCase{"OtherSectionOnly",
                 "[Other]\r\nc1=1\r\n",
                 '.',
                 {DefaultC1, DefaultC2, DefaultC3, DefaultC4}},
        LoadCase{"SavedDefaults", DefaultFile, '.', {DefaultC1, DefaultC2, DefaultC3, DefaultC4}},
        LoadCase{"BlanksAndExponents",
                 "[Cal]\r\nc1= 0.5 \r\nc2=3.2E-5\r\nc3= 337.6 \r\nc4=3.2e-05\r\n",
                 '.',
                 {Bits(0.5F), DefaultC2, DefaultC3, Bits(3.2e-5F)}},
        LoadCase{"CommaLocale",
                 "[Cal]\r\nc3=337,6\r\n",
                 ',',
                 {DefaultC1, DefaultC2, DefaultC3, DefaultC4}},
        // Beyond the single range, but not the extended one.
        LoadCase{
            "Huge",
            "[Cal]\r\nc4=-1e39\r\n",
            '.',
            {DefaultC1, DefaultC2, DefaultC3, Bits(-std::numeric_limits<float>::infinity())}}));

// A file with one key that fails to convert under a point separator, the exception text, and the
// slot 1 bits expected once loading stops.
struct BadLoadCase {
  const char* name;
  std::string content;
  std::string message;
  Slot1 expected;
};

void PrintTo(const BadLoadCase& c, std::ostream* os) { *os << c.name; }

class LoadCalibrationStopsAt : public CalibrationFile,
                               public testing::WithParamInterface<BadLoadCase> {};

TEST_P(LoadCalibrationStopsAt, TheKeyThatDoesNotConvert) {
  const BadLoadCase& c = GetParam();
  WriteBytes(file, c.content);
  Calibration cal;
  // 9.0F marks the Saved copies, so the test sees that a failed load leaves them untouched.
  cal.SavedC1 = cal.SavedC2 = cal.SavedC3 = cal.SavedC4 = 9.0F;
  try {
    LoadCalibration(cal, file, '.');
    ADD_FAILURE() << "loaded";
  } catch (const ConversionError& e) {
    EXPECT_EQ(e.what(), c.message);
  }
  // Keys before the failing one are stored; the failing key and those after it keep their
  // defaults. In ThousandsC4, c3 becomes 400 while c4 stays at its default.
  ExpectSlot1(cal, c.expected);
  EXPECT_EQ(cal.SavedC1, 9.0F);
  EXPECT_EQ(cal.SavedC4, 9.0F);
}

// EmptyC1 fails on the first key, so the c3=400 later in the file is never read.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadCalibrationStopsAt,
    testing::Values(BadLoadCase{"EmptyC1",
                                "[Cal]\r\nc1=\r\nc3=400\r\n",
                                "'' is not a valid floating point value",
                                {DefaultC1, DefaultC2, DefaultC3, DefaultC4}},
                    BadLoadCase{"CommaC3",
                                "[Cal]\r\nc1=0.5\r\nc2=0.25\r\nc3=337,6\r\nc4=1\r\n",
                                "'337,6' is not a valid floating point value",
                                {Bits(0.5F), Bits(0.25F), DefaultC3, DefaultC4}},
                    BadLoadCase{"ThousandsC4",
                                "[Cal]\r\nc3=400\r\nc4=1,000.5\r\n",
                                "'1,000.5' is not a valid floating point value",
                                {DefaultC1, DefaultC2, Bits(400.0F), DefaultC4}}));

// Saving over a file that already holds these values changes no byte.
TEST_F(CalibrationFile, SavingTheDefaultsTwiceWritesTheSameFiveLines) {
  const Calibration cal = Defaults();
  SaveCalibration(cal, file);
  EXPECT_EQ(ReadBytes(file), DefaultFile);
  SaveCalibration(cal, file);
  EXPECT_EQ(ReadBytes(file), DefaultFile);
}

// Section and key match without regard to case. The existing C3 line is rewritten with its own key
// case and no blanks. The missing keys are added after extra=x, the section's last key, before its
// blank line, and the comment is not taken for c1.
TEST_F(CalibrationFile, SavingKeepsEverythingElseByteForByte) {
  WriteBytes(file,
             "; lab 3\n[Other]\nc1=keep\n\n[cal]\r\nC3 = 1\r\n; c1 comes back\r\nextra=x\r\n\r\n"
             "[Tail]\ny=2");
  SaveCalibration(Defaults(), file);
  EXPECT_EQ(ReadBytes(file),
            "; lab 3\n[Other]\nc1=keep\n\n[cal]\r\nC3=337.600\r\n; c1 comes back\r\nextra=x\r\n"
            "c1=0.345360010862\r\nc2=0.000032000000\r\nc4=0.000000000000\r\n\r\n[Tail]\ny=2");
}

// c2 is written with twelve decimals and c3 with three, so 337.6543F is saved as 337.654 and loads
// back as 337.654F.
TEST_F(CalibrationFile, SavedValuesAreRoundedAndReadBackRounded) {
  Calibration cal = Defaults();
  cal.CalC2[1] = 0.00001234567F;
  cal.CalC3[1] = 337.6543F;
  SaveCalibration(cal, file);
  EXPECT_EQ(ReadBytes(file),
            "[Cal]\r\nc1=0.345360010862\r\nc2=0.000012345670\r\nc3=337.654\r\n"
            "c4=0.000000000000\r\n");
  Calibration loaded;
  LoadCalibration(loaded, file, '.');
  EXPECT_EQ(loaded.CalC3[1], 337.654F);
}

// Coefficients for slot 1, a pixel, a channel and the text expected, which is seven wide with one
// decimal.
struct WavelengthCase {
  float c1, c2, c3;
  int pixel;
  int channel;
  const char* text;
};

void PrintTo(const WavelengthCase& c, std::ostream* os) {
  *os << "pixel " << c.pixel << " channel " << c.channel;
}

class WavelengthTextOf : public testing::TestWithParam<WavelengthCase> {};

TEST_P(WavelengthTextOf, Pixel) {
  const WavelengthCase& c = GetParam();
  Calibration cal;
  cal.CalC1[1] = c.c1;
  cal.CalC2[1] = c.c2;
  cal.CalC3[1] = c.c3;
  EXPECT_EQ(WavelengthText(cal, c.pixel, c.channel), c.text);
}

// The expected texts agree with c3 + c1·p + c2·p². At pixel 1000 this gives 337.6 + 345.36 + 32 =
// 714.96, shown as '  715.0'. Channels 2 and 8 read slots the test leaves unset and give 0.0.
INSTANTIATE_TEST_SUITE_P(
    Defaults, WavelengthTextOf,
    testing::Values(WavelengthCase{0.34536F, 0.000032F, 337.6F, 0, 1, "  337.6"},
                    WavelengthCase{0.34536F, 0.000032F, 337.6F, 1, 1, "  337.9"},
                    WavelengthCase{0.34536F, 0.000032F, 337.6F, 2, 1, "  338.3"},
                    WavelengthCase{0.34536F, 0.000032F, 337.6F, 1000, 1, "  715.0"},
                    WavelengthCase{0.34536F, 0.000032F, 337.6F, 2050, 1, " 1180.1"},
                    WavelengthCase{0.34536F, 0.000032F, 337.6F, 0, 2, "    0.0"},
                    WavelengthCase{0.34536F, 0.000032F, 337.6F, 2050, 8, "    0.0"}));

// Near ties of the last decimal: arithmetic in single precision gives 466.8
// and 755.1 here.
INSTANTIATE_TEST_SUITE_P(ExtendedPrecision, WavelengthTextOf,
                         testing::Values(WavelengthCase{0.3F, -2e-5F, 350.05F, 400, 1, "  466.9"},
                                         WavelengthCase{0.3F, -2e-5F, 350.05F, 1500, 1,
                                                        "  755.0"}));

}  // namespace
}  // namespace razezi
