/*
 * Turns a float into fixed text or, for negative decimals or magnitudes outside the fixed range,
 * into exponent text; both are built from EighteenDigits and rounded half up by RoundHalfUpAfter.
 * Each Put helper writes into the caller's buffer and returns its end, so the layouts chain them.
 * FloatFixedText writes on the stack when FloatFixedTextCapacity allows.
 */
#include "calibration/number_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "calibration/number_text_digits.h"

namespace razezi {
namespace {

// Limits of the fixed layout: 2^-116 <= |value| < 2^119, as bit patterns.
constexpr std::uint32_t kSmallestFixed = 0x0580'0000u;
// Non-negative singles order like their bit patterns, so the sign-less magnitude is compared as an
// integer against these.
constexpr std::uint32_t kFirstTooLarge = 0x7B00'0000u;
// Below 2^119 the integer part has at most 36 digits.
constexpr std::size_t kMaxIntegerDigits = 36;

struct Single {
  std::uint32_t magnitude;  // the bits without the sign
  bool negative;            // below zero: negative zero and NaNs are not
  bool special;             // infinity or NaN
  bool nan;
};

Single Classify(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t magnitude = bits & 0x7FFF'FFFFu;
  const bool special = magnitude >= 0x7F80'0000u;
  const bool nan = magnitude > 0x7F80'0000u;
  // Negative is cleared for zero and NaN, so a negative zero prints without a minus sign.
  return {magnitude, (bits >> 31) != 0 && magnitude != 0 && !nan, special, nan};
}

// Offset 2v holds the two digits of v, for v from 0 to 99.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* PutPair(char* out, unsigned v) {
  std::memcpy(out, kDigitPairs + 2 * v, 2);
  return out + 2;
}

// Nine digits, leading zeros included.
char* PutNine(char* out, std::uint32_t v) {
  *out++ = static_cast<char>('0' + v / 100'000'000);
  v %= 100'000'000;
  out = PutPair(out, v / 1'000'000);
  out = PutPair(out, v / 10'000 % 100);
  out = PutPair(out, v / 100 % 100);
  return PutPair(out, v % 100);
}

void PutEighteen(char* out, std::uint64_t v) {
  // The value is below 10^18, so each half fits nine digits with its leading zeros kept.
  PutNine(out, static_cast<std::uint32_t>(v / 1'000'000'000));
  PutNine(out + 9, static_cast<std::uint32_t>(v % 1'000'000'000));
}

char* PutText(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* PutBlanks(char* out, std::int64_t count) {
  // A width no larger than the text writes no blanks, so the text is never cut.
  if (count <= 0) return out;
  std::memset(out, ' ', static_cast<std::size_t>(count));
  return out + count;
}

char* PutZeros(char* out, std::int64_t count) {
  std::memset(out, '0', static_cast<std::size_t>(count));
  return out + count;
}

// The digits at positions [from, to), position 0 being the first significant
// digit: "0" before it and after the 18th.
char* PutPositions(char* out, const char (&digits)[18], std::int64_t from, std::int64_t to) {
  std::int64_t i = from;
  // For from -2 and to 3: two zeros, then digits 0 to 2.
  if (i < 0) {
    const std::int64_t end = std::min<std::int64_t>(to, 0);
    out = PutZeros(out, end - i);
    i = end;
  }
  if (i < to && i < 18) {
    const std::int64_t end = std::min<std::int64_t>(to, 18);
    std::memcpy(out, digits + i, static_cast<std::size_t>(end - i));
    out += end - i;
    i = end;
  }
  return i < to ? PutZeros(out, to - i) : out;
}

char* PutFixedLayout(char* out, int width, int decimals, bool negative, DecimalDigits d) {
  // The position of the last decimal shown: 12.345 with 2 decimals has exponent 1, so 3, keeping
  // 1234 and rounding on the 5.
  const std::int64_t lastShown = std::int64_t{d.exponent} + decimals;
  // Below -1 the value is under half a unit of the last decimal and prints as zeros; at -1
  // rounding gives 0 or 10^17 with the exponent raised; above 16 every digit is shown unrounded.
  if (lastShown < -1) {
    d.digits = 0;
  } else if (lastShown <= 16) {
    RoundHalfUpAfter(d, static_cast<int>(lastShown));
  }
  char digits[18];
  PutEighteen(digits, d.digits);

  // Taken after rounding, which may raise the exponent; a value below one shows a single 0 before
  // the point.
  const std::int64_t integerDigits = d.exponent >= 0 ? d.exponent + 1 : 1;
  const std::int64_t length =
      (negative ? 1 : 0) + integerDigits + (decimals > 0 ? 1 + std::int64_t{decimals} : 0);
  out = PutBlanks(out, width - length);
  if (negative) *out++ = '-';
  out = d.exponent >= 0 ? PutPositions(out, digits, 0, integerDigits) : PutZeros(out, 1);
  if (decimals > 0) {
    *out++ = '.';
    // Decimals start at position exponent + 1: 0.05 with 3 decimals has exponent -2, so positions
    // -1 to 1 give 050.
    out = PutPositions(out, digits, d.exponent + 1, std::int64_t{d.exponent} + 1 + decimals);
  }
  return out;
}

char* PutExponentLayout(char* out, int width, bool negative, DecimalDigits d) {
  const std::int64_t w = std::max(width, 10);
  // Besides the shown digits, eight places go to the sign, the point, E, the exponent sign and
  // four exponent digits; at most 18 digits show, so widths over 26 are blank-padded.
  const int shown = w > 26 ? 18 : static_cast<int>(w - 8);
  if (shown < 18) RoundHalfUpAfter(d, shown - 1);
  char digits[18];
  PutEighteen(digits, d.digits);

  out = PutBlanks(out, w - 26);
  *out++ = negative ? '-' : ' ';
  *out++ = digits[0];
  *out++ = '.';
  out = PutPositions(out, digits, 1, shown);
  *out++ = 'E';
  *out++ = d.exponent < 0 ? '-' : '+';
  const unsigned e = static_cast<unsigned>(d.exponent < 0 ? -d.exponent : d.exponent);
  out = PutPair(out, e / 100);
  return PutPair(out, e % 100);
}

}  // namespace

// One sign and 36 integer digits cover the widest fixed text; the exponent layout writes
// max(width, 10).
std::size_t FloatFixedTextCapacity(int width, int decimals) {
  const std::size_t fixed = 1 + kMaxIntegerDigits + (decimals > 0 ? 1 + std::size_t(decimals) : 0);
  return std::max(std::size_t(std::max(width, 10)), fixed);
}

char* WriteFloatFixedText(char* out, int width, int decimals, float value) {
  const Single x = Classify(value);
  if (x.special) {
    const std::string_view text = x.nan ? "Nan" : x.negative ? "-Inf" : "+Inf";
    out = PutBlanks(out, std::int64_t{width} - std::int64_t(text.size()));
    return PutText(out, text);
  }
  const DecimalDigits d = EighteenDigits(value);
  // Zero, whose magnitude is 0, stays in the fixed layout despite lying below kSmallestFixed.
  const bool exponentLayout = decimals < 0 || x.magnitude >= kFirstTooLarge ||
                              (x.magnitude != 0 && x.magnitude < kSmallestFixed);
  return exponentLayout ? PutExponentLayout(out, width, x.negative, d)
                        : PutFixedLayout(out, width, decimals, x.negative, d);
}

std::string FloatFixedText(int width, int decimals, float value) {
  // The program's own widths and decimals fit the stack; others are allowed.
  char small[64];
  const std::size_t capacity = FloatFixedTextCapacity(width, decimals);
  if (capacity <= sizeof small) return {small, WriteFloatFixedText(small, width, decimals, value)};
  std::string text(capacity, '\0');
  text.resize(std::size_t(WriteFloatFixedText(text.data(), width, decimals, value) - text.data()));
  return text;
}

}  // namespace razezi
