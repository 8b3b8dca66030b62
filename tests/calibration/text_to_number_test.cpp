/*
 * Tests the text conversions: FloatFromText to long double with a caller-given decimal separator,
 * IntegerFromText to a 32-bit integer, and RoundToSingle from long double to float. Accepted cases
 * compare exact values. Rejected cases catch ConversionError and compare its whole message, which
 * quotes the offending text. The float cases show several rules: only spaces are trimmed, an
 * exponent with no digits is ignored, and the point is always accepted besides the given
 * separator. They also show that overflow is refused while underflow gives a signed zero.
 */
#include "calibration/text_to_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "platform/failure.h"

namespace razezi {
namespace {

struct FloatCase {
  const char* text;
  char separator;
  // Held as long double so that the comparison sees all 64 significand bits.
  long double expected;
};

// Readable and stable test names: the text, not the bytes of the case.
void PrintTo(const FloatCase& c, std::ostream* os) {
  *os << "'" << c.text << "' with '" << c.separator << "'";
}

class FloatFromTextAccepts : public testing::TestWithParam<FloatCase> {};

TEST_P(FloatFromTextAccepts, ToTheCorrectlyRoundedValue) {
  const FloatCase& c = GetParam();
  const long double value = FloatFromText(c.text, c.separator);
  EXPECT_EQ(value, c.expected) << "text '" << c.text << "'";
  // EXPECT_EQ treats -0 and +0 as equal, so the sign is checked on its own.
  EXPECT_EQ(std::signbit(value), std::signbit(c.expected)) << "text '" << c.text << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, FloatFromTextAccepts,
    testing::Values(FloatCase{"337.6", '.', 337.6L}, FloatCase{" 337.6 ", '.', 337.6L},
                    FloatCase{"3.2E-5", '.', 3.2E-5L}, FloatCase{"3.2e-05", '.', 3.2E-5L},
                    FloatCase{"+4e+2", '.', 400.0L}, FloatCase{"-.5", '.', -0.5L},
                    FloatCase{"5.", '.', 5.0L}, FloatCase{".", '.', 0.0L},
                    FloatCase{"-.", '.', -0.0L}, FloatCase{"5E", '.', 5.0L},
                    FloatCase{"5e-", '.', 5.0L}, FloatCase{".e", '.', 0.0L},
                    FloatCase{"0000000000000000000000000000001", '.', 1.0L},
                    // The user's own separator, and the point under every locale.
                    FloatCase{"337,6", ',', 337.6L}, FloatCase{"337.6", ',', 337.6L}));

// Rounding happens once, to the 64-bit significand: 1 + 2^-64 lies exactly
// half-way between two extended numbers, a digit more tips it upwards.
INSTANTIATE_TEST_SUITE_P(
    Rounding, FloatFromTextAccepts,
    testing::Values(
        FloatCase{"0.1", '.', 0.1L},
        FloatCase{"1.0000000000000000000542101086242752217003726400434970855712890625", '.', 1.0L},
        FloatCase{"1.00000000000000000005421010862427522170037264004349708557128906251", '.',
                  1.0L + 0x1p-63L},
        FloatCase{"1.18973149535723176502e4932", '.', std::numeric_limits<long double>::max()},
        FloatCase{"1e-5000", '.', 0.0L}, FloatCase{"-1e-5000", '.', -0.0L}));

struct RejectedFloat {
  const char* text;
  char separator;
};

void PrintTo(const RejectedFloat& c, std::ostream* os) {
  *os << "'" << c.text << "' with '" << c.separator << "'";
}

class FloatFromTextRejects : public testing::TestWithParam<RejectedFloat> {};

TEST_P(FloatFromTextRejects, WithTheTextInTheMessage) {
  const RejectedFloat& c = GetParam();
  try {
    FloatFromText(c.text, c.separator);
    ADD_FAILURE() << "accepted '" << c.text << "'";
  } catch (const ConversionError& e) {
    // The whole message is compared, so changing its wording breaks these cases.
    EXPECT_EQ(e.what(), "'" + std::string(c.text) + "' is not a valid floating point value");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, FloatFromTextRejects,
    testing::Values(RejectedFloat{"", '.'}, RejectedFloat{"   ", '.'}, RejectedFloat{"337,6", '.'},
                    RejectedFloat{"1,000.5", '.'}, RejectedFloat{"1,000.5", ','},
                    RejectedFloat{"1 000", '.'}, RejectedFloat{"1.2.3", '.'},
                    RejectedFloat{"+-1", '.'}, RejectedFloat{"-", '.'}, RejectedFloat{"E5", '.'},
                    RejectedFloat{"e", '.'}, RejectedFloat{"1e5.5", '.'},
                    RejectedFloat{"1e+-5", '.'}, RejectedFloat{"1.5x", '.'},
                    RejectedFloat{"\t1", '.'}, RejectedFloat{"1\t", '.'}, RejectedFloat{"inf", '.'},
                    RejectedFloat{"nan", '.'}, RejectedFloat{"0x1p3", '.'},
                    // Beyond the extended range.
                    RejectedFloat{"1.2e4932", '.'}, RejectedFloat{"-1e99999", '.'}));

struct IntegerCase {
  const char* text;
  std::int32_t expected;
};

void PrintTo(const IntegerCase& c, std::ostream* os) { *os << "'" << c.text << "'"; }

class IntegerFromTextAccepts : public testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerFromTextAccepts, Value) {
  EXPECT_EQ(IntegerFromText(GetParam().text), GetParam().expected) << GetParam().text;
}

// Hex is accepted with $, 0x, 0X, x or X, and a sign goes before the prefix. The most negative
// value is spelled -2147483647 - 1 because 2147483648 does not fit in an int literal.
INSTANTIATE_TEST_SUITE_P(Forms, IntegerFromTextAccepts,
                         testing::Values(IntegerCase{" 12", 12}, IntegerCase{"+7", 7},
                                         IntegerCase{"007", 7}, IntegerCase{"-0", 0},
                                         IntegerCase{"$1F", 31}, IntegerCase{"0x1F", 31},
                                         IntegerCase{"0X1f", 31}, IntegerCase{"x1F", 31},
                                         IntegerCase{"X1f", 31}, IntegerCase{"-$1F", -31},
                                         IntegerCase{"2147483647", 2147483647},
                                         IntegerCase{"-2147483648", -2147483647 - 1},
                                         IntegerCase{"$7FFFFFFF", 2147483647},
                                         IntegerCase{"-$80000000", -2147483647 - 1},
                                         IntegerCase{"000000000000000000000012", 12}));

class IntegerFromTextRejects : public testing::TestWithParam<const char*> {};

TEST_P(IntegerFromTextRejects, WithTheTextInTheMessage) {
  // Copied into a string so the message can be built by concatenation.
  const std::string text = GetParam();
  try {
    IntegerFromText(text);
    ADD_FAILURE() << "accepted '" << text << "'";
  } catch (const ConversionError& e) {
    // The expected integer message has two single quotes on each side of the text, unlike the
    // float message.
    EXPECT_EQ(e.what(), "''" + text + "'' is not a valid integer value");
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, IntegerFromTextRejects,
                         testing::Values("12 ", "", " ", "1.5", "2147483648", "-2147483649",
                                         "$80000000", "99999999999999999999", "$", "0x", "-", "+",
                                         "--1", "$G", "0x-1", "1e3", "\t12", "12a"));

struct SingleCase {
  long double value;
  float expected;
};

void PrintTo(const SingleCase& c, std::ostream* os) {
  *os << std::hexfloat << static_cast<double>(c.value);
}

class RoundToSingleGives : public testing::TestWithParam<SingleCase> {};

TEST_P(RoundToSingleGives, NearestOrInfinity) {
  EXPECT_EQ(RoundToSingle(GetParam().value), GetParam().expected)
      << static_cast<double>(GetParam().value);
}

constexpr float Infinity = std::numeric_limits<float>::infinity();
constexpr float Largest = std::numeric_limits<float>::max();

// 0x1.ffffffp127 is half-way between the largest single and 2^128.
INSTANTIATE_TEST_SUITE_P(Range, RoundToSingleGives,
                         testing::Values(SingleCase{0.1L, 0.1F}, SingleCase{-337.6L, -337.6F},
                                         SingleCase{0x1.fffffefffffffffep127L, Largest},
                                         SingleCase{-0x1.fffffefffffffffep127L, -Largest},
                                         SingleCase{0x1.ffffffp127L, Infinity},
                                         SingleCase{-0x1.ffffffp127L, -Infinity},
                                         SingleCase{1e4000L, Infinity},
                                         SingleCase{1e-4000L, 0.0F}));

TEST(RoundToSingle, KeepsNaN) {
  EXPECT_TRUE(std::isnan(RoundToSingle(std::numeric_limits<long double>::quiet_NaN())));
}

}  // namespace
}  // namespace razezi
