#include "calibration/text_to_number.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/failure.h"
#include "platform/number_locale.h"

namespace razezi {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigitValue(char c) {
  if (IsDigit(c)) {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

std::size_t SkipBlanks(std::string_view text, std::size_t i) {
  while (i < text.size() && text[i] == ' ') {
    ++i;
  }
  return i;
}

std::size_t SkipDigits(std::string_view text, std::size_t i) {
  while (i < text.size() && IsDigit(text[i])) {
    ++i;
  }
  return i;
}

[[noreturn]] void RejectFloat(std::string_view text) {
  throw ConversionError("'" + std::string(text) + "' is not a valid floating point value");
}

[[noreturn]] void RejectInteger(std::string_view text) {
  throw ConversionError("''" + std::string(text) + "'' is not a valid integer value");
}

}  // namespace

long double FloatFromText(std::string_view text, char decimalSeparator) {
  // The grammar is checked here rather than left to strtold, which would also
  // take "inf", "nan", hexadecimal and locale-specific forms.
  std::string normalised;
  std::size_t i = SkipBlanks(text, 0);
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    normalised += text[i++];
  }

  const std::size_t integerEnd = SkipDigits(text, i);
  bool anyDigit = integerEnd > i;
  normalised.append(text.substr(i, integerEnd - i));
  i = integerEnd;
  bool separator = false;
  if (i < text.size() && (text[i] == '.' || text[i] == decimalSeparator)) {
    separator = true;
    normalised += '.';
    const std::size_t fractionEnd = SkipDigits(text, ++i);
    anyDigit = anyDigit || fractionEnd > i;
    normalised.append(text.substr(i, fractionEnd - i));
    i = fractionEnd;
  }
  if (!anyDigit && !separator) {
    RejectFloat(text);
  }

  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    std::string exponent = "e";
    if (++i < text.size() && (text[i] == '+' || text[i] == '-')) {
      exponent += text[i++];
    }
    const std::size_t exponentEnd = SkipDigits(text, i);
    exponent.append(text.substr(i, exponentEnd - i));
    // An exponent without digits counts as 0, so it is simply left out.
    if (exponentEnd > i) {
      normalised += exponent;
    }
    i = exponentEnd;
  }
  if (SkipBlanks(text, i) != text.size()) {
    RejectFloat(text);
  }

  // A lone separator stands for zero, which strtold would not take.
  if (!anyDigit) {
    return normalised.front() == '-' ? -0.0L : 0.0L;
  }

  char* end = nullptr;
  errno = 0;
  const long double value = CLocaleTextToLongDouble(normalised.c_str(), &end);
  // ERANGE also reports an underflow, which yields a usable (tiny or zero)
  // value; only an overflow gives an infinity.
  if (end != normalised.c_str() + normalised.size() || std::isinf(value)) {
    RejectFloat(text);
  }
  return value;
}

std::int32_t IntegerFromText(std::string_view text) {
  std::size_t i = SkipBlanks(text, 0);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i++] == '-';
  }

  int base = 10;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    i += 1;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i == text.size()) {
    RejectInteger(text);
  }

  // The magnitude is capped just past the largest one allowed (2^31 for a
  // negative number) so that long digit strings cannot overflow it.
  const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = base == 16 ? HexDigitValue(text[i]) : (IsDigit(text[i]) ? text[i] - '0' : -1);
    if (digit < 0) {
      RejectInteger(text);
    }
    magnitude = magnitude * base + digit;
    if (magnitude > limit) {
      RejectInteger(text);
    }
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

float SingleFromText(std::string_view text, char decimalSeparator) {
  const float value = RoundToSingle(FloatFromText(text, decimalSeparator));
  if (!std::isfinite(value)) RejectFloat(text);
  return value;
}

float RoundToSingle(long double value) {
  // Half-way between the largest single and 2^128: from there on, rounding to
  // nearest gives an infinity, and a plain conversion would be undefined.
  constexpr long double overflowBound = 0x1.ffffffp127L;
  constexpr float infinity = std::numeric_limits<float>::infinity();
  if (value >= overflowBound) {
    return infinity;
  }
  if (value <= -overflowBound) {
    return -infinity;
  }
  return static_cast<float>(value);
}

}  // namespace razezi
