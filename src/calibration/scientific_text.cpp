#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "calibration/number_text.h"
#include "calibration/number_text_digits.h"

// The scientific form is what a conversion file is made of, one text per
// value, so it is made without the 18-digit working value wherever that
// cannot change the result: one multiplication by a power of ten gives the
// four digits and the fraction after them closely enough to round, except
// within a hair of a tie, where the working value decides as the rule says.
namespace razezi {
namespace {

using u128 = unsigned __int128;

// A single is below 2^128 and at least 2^-149.
constexpr int kLowestBinary = -149;
constexpr int kHighestBinary = 127;

// floor(log10 2^b), exact for |b| < 1650.
constexpr int DecimalExponentOf(int binary) { return (binary * 78913) >> 18; }

// 10^k as c × 2^q with 2^63 <= c < 2^64, c rounded up: exact while 5^k
// fits 64 bits, otherwise never below the power, so that a scaled value
// never falls below the power of ten it starts with.
struct Normalized {
  std::uint64_t c;
  int q;
};

constexpr Normalized PowerOfTen(int k) {
  if (k >= 0) {
    u128 five = 1;
    for (int i = 0; i < k; ++i) five *= 5;  // 5^48 < 2^112
    const int bits =
        128 - (five >> 64 != 0 ? std::countl_zero(static_cast<std::uint64_t>(five >> 64))
                               : 64 + std::countl_zero(static_cast<std::uint64_t>(five)));
    if (bits <= 64) return {static_cast<std::uint64_t>(five) << (64 - bits), k - (64 - bits)};
    const int drop = bits - 64;
    const bool inexact = (five & ((u128{1} << drop) - 1)) != 0;
    return {static_cast<std::uint64_t>(five >> drop) + (inexact ? 1 : 0), k + drop};
  }
  // 10^k = 2^k / 5^-k: long division of a power of two by 5^-k (< 2^82)
  // until 64 quotient bits have come out.
  u128 five = 1;
  for (int i = 0; i < -k; ++i) five *= 5;
  u128 remainder = 1;
  int shift = 0;
  while (remainder < five) {
    remainder <<= 1;
    ++shift;
  }
  std::uint64_t c = 0;
  for (int i = 0; i < 64; ++i) {
    c <<= 1;
    if (remainder >= five) {
      c |= 1;
      remainder -= five;
    }
    remainder <<= 1;
  }
  // c = floor(2^(shift + 63) / 5^-k), and the leading bit is set.
  return {c + (remainder != 0 ? 1 : 0), k - shift - 63};
}

// For the binary exponent b of a value: its decimal exponent E0 (the value
// lies in [10^E0, 2 × 10^(E0 + 1))), 10^(3 - E0), and the shift that brings
// the upper half of the 128-bit product of the normalized significand and
// that power to the value × 10^(3 - E0) with 32 bits of fraction.
struct Scale {
  std::uint64_t power;
  int shift;
  int exponent;
};

constexpr std::array<Scale, kHighestBinary - kLowestBinary + 1> kScales = [] {
  std::array<Scale, kHighestBinary - kLowestBinary + 1> scales{};
  for (int b = kLowestBinary; b <= kHighestBinary; ++b) {
    const int e0 = DecimalExponentOf(b);
    const Normalized p = PowerOfTen(3 - e0);
    scales[static_cast<std::size_t>(b - kLowestBinary)] = {p.c, -(b + p.q + 33), e0};
  }
  return scales;
}();
static_assert([] {
  for (const Scale& s : kScales)
    if (s.shift < 16 || s.shift > 63) return false;
  return true;
}());

constexpr std::uint64_t kOne = std::uint64_t{1} << 32;  // 1 in the scaled value
constexpr std::uint32_t kHalf = 1U << 31;
// The scaled value is within one unit of 2^-32 of the exact one; the 18-digit
// working value rounds half a unit of 10^-14 (in the scaled value) either
// way. Fractions this close to a half go to the working value.
constexpr std::uint32_t kNearHalf = 4;

struct FourDigits {
  unsigned digits;  // 1000..9999, or 0 for zero
  int exponent;
};

FourDigits RoundedByWorkingValue(float value) {
  DecimalDigits d = EighteenDigits(value);
  RoundHalfUpAfter(d, 3);
  return {static_cast<unsigned>(d.digits / 100'000'000'000'000ULL), d.exponent};
}

FourDigits Rounded(float value, std::uint32_t magnitude) {
  const std::uint32_t biased = magnitude >> 23;
  const std::uint64_t m = biased == 0 ? magnitude : (magnitude & 0x7F'FFFFu) | 0x80'0000u;
  const int leadingZeros = std::countl_zero(m);
  const int binary = (biased == 0 ? -149 : static_cast<int>(biased) - 150) + 63 - leadingZeros;
  const Scale& scale = kScales[static_cast<std::size_t>(binary - kLowestBinary)];
  const auto upper = static_cast<std::uint64_t>((u128{m << leadingZeros} * scale.power) >> 64);
  std::uint64_t scaled = upper >> scale.shift;
  int exponent = scale.exponent;
  if (scaled >= 10'000 * kOne) {
    scaled /= 10;
    ++exponent;
  }
  const auto fraction = static_cast<std::uint32_t>(scaled);
  if (fraction - (kHalf - kNearHalf) <= 2 * kNearHalf) return RoundedByWorkingValue(value);
  auto digits = static_cast<unsigned>(scaled >> 32) + (fraction >= kHalf ? 1 : 0);
  if (digits == 10'000) {
    digits = 1'000;
    ++exponent;
  }
  return {digits, exponent};
}

// "000" to "999", each in four bytes.
constexpr std::array<std::array<char, 4>, 1000> kThreeDigits = [] {
  std::array<std::array<char, 4>, 1000> t{};
  for (unsigned i = 0; i < 1000; ++i) {
    t[i] = {static_cast<char>('0' + i / 100), static_cast<char>('0' + i / 10 % 10),
            static_cast<char>('0' + i % 10), 0};
  }
  return t;
}();

// "E-045" to "E+038", each in eight bytes; no single has a decimal
// exponent beyond these.
constexpr int kLowestExponent = -45;
constexpr int kHighestExponent = 38;
constexpr auto kExponents = [] {
  std::array<std::array<char, 8>, kHighestExponent - kLowestExponent + 1> t{};
  for (int e = kLowestExponent; e <= kHighestExponent; ++e) {
    const int a = e < 0 ? -e : e;
    t[static_cast<std::size_t>(e - kLowestExponent)] = {'E', e < 0 ? '-' : '+', '0',
                                                        static_cast<char>('0' + a / 10),
                                                        static_cast<char>('0' + a % 10)};
  }
  return t;
}();

char* PutSpecial(char* out, std::uint32_t bits) {
  const bool nan = (bits & 0x7FFF'FFFFu) > 0x7F80'0000u;
  const char* text = nan ? "  NAN" : (bits >> 31) != 0 ? "  -INF" : "  INF";
  const std::size_t size = std::strlen(text);
  std::memcpy(out, text, size);
  return out + size;
}

}  // namespace

char* WriteScientificText(char* out, float value, char decimalSeparator) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t magnitude = bits & 0x7FFF'FFFFu;
  if (magnitude >= 0x7F80'0000u) return PutSpecial(out, bits);
  const FourDigits d = magnitude == 0 ? FourDigits{0, 0} : Rounded(value, magnitude);
  const bool negative = (bits >> 31) != 0 && magnitude != 0;

  // Assembled in a buffer of the whole capacity, so that it goes out in a
  // few wide stores whatever the sign.
  char text[kScientificTextCapacity + 3];
  text[0] = ' ';
  text[1] = ' ';
  text[2] = '-';
  char* p = text + 2 + (negative ? 1 : 0);
  p[0] = static_cast<char>('0' + d.digits / 1000);
  p[1] = decimalSeparator;
  std::memcpy(p + 2, kThreeDigits[d.digits % 1000].data(), 4);
  std::memcpy(p + 5, kExponents[static_cast<std::size_t>(d.exponent - kLowestExponent)].data(), 8);
  std::memcpy(out, text, kScientificTextCapacity);
  return out + (p + 10 - text);
}

std::string ScientificText(float value, char decimalSeparator) {
  char text[kScientificTextCapacity];
  return {text, WriteScientificText(text, value, decimalSeparator)};
}

}  // namespace razezi
