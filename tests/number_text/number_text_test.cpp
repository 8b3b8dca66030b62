#include "calibration/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace razezi {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
const float kNegativeNan = -kNan;

float TwoTo(int e) { return std::ldexp(1.0f, e); }

struct FixedCase {
  float value;
  int width;
  int decimals;
  std::string text;
};

void PrintTo(const FixedCase& c, std::ostream* os) {
  *os << "FloatFixedText(" << c.width << ", " << c.decimals << ", 0x" << std::hex
      << std::bit_cast<std::uint32_t>(c.value) << std::dec << ") = \"" << c.text << '"';
}

class FixedText : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedText, Formats) {
  const FixedCase& c = GetParam();
  EXPECT_EQ(FloatFixedText(c.width, c.decimals, c.value), c.text);
}

// The arguments the program passes: 14/12, 6/3 and 7/1.
INSTANTIATE_TEST_SUITE_P(
    ProgramArguments, FixedText,
    ::testing::Values(
        FixedCase{0.34536f, 14, 12, "0.345360010862"}, FixedCase{3.2e-5f, 14, 12, "0.000032000000"},
        FixedCase{0.69072f, 14, 12, "0.690720021725"},
        FixedCase{-0.0006f, 14, 12, "-0.000600000028"},   // longer than the width, not cut
        FixedCase{TwoTo(-13), 14, 12, "0.000122070313"},  // a tie: away from zero
        FixedCase{0.0f, 14, 12, "0.000000000000"}, FixedCase{-0.0f, 14, 12, "0.000000000000"},
        FixedCase{1e36f, 14, 12, " 1.00000E+0036"},
        FixedCase{TwoTo(-117), 14, 12, " 6.01853E-0036"},
        FixedCase{TwoTo(-116), 14, 12, "0.000000000000"},
        FixedCase{-TwoTo(-116), 14, 12, "-0.000000000000"},
        FixedCase{-kInf, 14, 12, "          -Inf"},
        // The single 10^20 is 100000002004087734272: 18 digits, then zeros.
        FixedCase{1e20f, 14, 12, "100000002004087734000.000000000000"},
        // 2^119 is the first single in the exponent layout, its predecessor
        // the last in the fixed one.
        FixedCase{TwoTo(119), 14, 12, " 6.64614E+0035"},
        FixedCase{-TwoTo(119), 14, 12, "-6.64614E+0035"},
        FixedCase{std::nextafter(TwoTo(119), 0.0f), 14, 12,
                  "664613958278376679000000000000000000.000000000000"},
        FixedCase{337.6f, 6, 3, "337.600"}, FixedCase{0.5f, 6, 3, " 0.500"},
        FixedCase{-3.4028235e38f, 6, 3, "-3.4E+0038"}, FixedCase{kInf, 6, 3, "  +Inf"},
        FixedCase{TwoTo(-117), 6, 3, " 6.0E-0036"}, FixedCase{1234.5625f, 6, 3, "1234.563"},
        FixedCase{400.25f, 7, 1, "  400.3"}, FixedCase{-400.25f, 7, 1, " -400.3"},
        FixedCase{-0.04f, 7, 1, "   -0.0"}, FixedCase{-0.05f, 7, 1, "   -0.1"},
        FixedCase{0.04f, 7, 1, "    0.0"}, FixedCase{-0.004f, 7, 1, "   -0.0"},
        FixedCase{999.95f, 7, 1, " 1000.0"}, FixedCase{1e-36f, 7, 1, " 1.0E-0036"},
        FixedCase{9.96e-36f, 7, 1, " 1.0E-0035"},  // 9.96 rounds up to 10.0
        FixedCase{kNan, 7, 1, "    Nan"}, FixedCase{kNegativeNan, 7, 1, "    Nan"},
        FixedCase{kInf, 3, 1, "+Inf"}));

// Other arguments: the rules are general even though the program does not use them.
INSTANTIATE_TEST_SUITE_P(
    OtherArguments, FixedText,
    ::testing::Values(FixedCase{2.5f, 0, 0, "3"},        // no point when there are no decimals
                      FixedCase{0.4f, 0, 0, "0"},        // the first digit decides: position -1
                      FixedCase{-0.4f, 0, 0, "-0"},      // the sign survives a zero result
                      FixedCase{0.6f, 0, 0, "1"},        // and carries into a new digit
                      FixedCase{0.0004f, 0, 2, "0.00"},  // below position -1: zero
                      FixedCase{0.1f, 0, 25,
                                "0.1000000014901161190000000"},  // 0.100000001490116119384…
                      // Exactly 64.00000762939453125 and 64.00002288818359375: a tie at the
                      // 18th digit goes to the even digit.
                      FixedCase{std::ldexp(8388609.0f, -17), 0, 20, "64.00000762939453120000"},
                      FixedCase{std::ldexp(8388611.0f, -17), 0, 20, "64.00002288818359380000"},
                      FixedCase{kNan, 2, 1, "Nan"}, FixedCase{-kInf, -5, 1, "-Inf"},
                      FixedCase{0.0f, 0, -1, " 0.0E+0000"},  // negative decimals: exponent layout
                      FixedCase{-2.5f, 12, -1, "-2.500E+0000"},
                      FixedCase{99.96f, 10, -3, " 1.0E+0002"},
                      // Past width 26 the exponent layout shows 18 digits behind blanks.
                      FixedCase{1e36f, 30, 12, "     9.99999961690316245E+0035"},
                      FixedCase{TwoTo(-149), 26, 12, " 1.40129846432481707E-0045"}));

struct ScientificCase {
  float value;
  char separator;
  std::string text;
};

void PrintTo(const ScientificCase& c, std::ostream* os) {
  *os << "ScientificText(0x" << std::hex << std::bit_cast<std::uint32_t>(c.value) << std::dec
      << ", '" << c.separator << "') = \"" << c.text << '"';
}

class ScientificTextForm : public ::testing::TestWithParam<ScientificCase> {};

TEST_P(ScientificTextForm, Formats) {
  const ScientificCase& c = GetParam();
  EXPECT_EQ(ScientificText(c.value, c.separator), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ScientificTextForm,
    ::testing::Values(
        ScientificCase{0.0f, '.', "  0.000E+000"}, ScientificCase{-0.0f, '.', "  0.000E+000"},
        ScientificCase{0.0f, ',', "  0,000E+000"},
        ScientificCase{1234.5f, '.', "  1.235E+003"},  // ties away from zero
        ScientificCase{-1234.5f, '.', "  -1.235E+003"},
        ScientificCase{1.0625f, '.', "  1.063E+000"}, ScientificCase{0.34536f, '.', "  3.454E-001"},
        ScientificCase{65535.0f, '.', "  6.554E+004"}, ScientificCase{9.9995f, '.', "  1.000E+001"},
        ScientificCase{1.0f, '.', "  1.000E+000"}, ScientificCase{TwoTo(-149), '.', "  1.401E-045"},
        ScientificCase{-TwoTo(-149), '.', "  -1.401E-045"},
        ScientificCase{3.4028235e38f, '.', "  3.403E+038"}, ScientificCase{kInf, '.', "  INF"},
        ScientificCase{-kInf, '.', "  -INF"}, ScientificCase{kNan, '.', "  NAN"},
        ScientificCase{kNegativeNan, '.', "  NAN"}, ScientificCase{1234.5f, ',', "  1,235E+003"}));

}  // namespace
}  // namespace razezi
