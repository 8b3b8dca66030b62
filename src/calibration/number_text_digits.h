#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace razezi {

// A magnitude as 18 significant decimal digits: digits × 10^(exponent − 17),
// so `exponent` is the power of ten of the first digit. Zero is digits 0 with
// exponent 0; otherwise 10^17 <= digits < 10^18.
struct DecimalDigits {
  std::uint64_t digits;
  int exponent;
};

inline constexpr std::uint64_t kTenTo17 = 100'000'000'000'000'000ULL;
inline constexpr std::uint64_t kTenTo18 = 10 * kTenTo17;

// |value| rounded to nearest (ties to even) at the 18th significant digit;
// a carry into a 19th digit gives 10^17 and raises the exponent. `value`
// must be finite. Exact for every single, subnormals included.
DecimalDigits EighteenDigits(float value);

inline constexpr std::array<std::uint64_t, 19> kPowersOfTen = [] {
  std::array<std::uint64_t, 19> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

// Rounds half up so that only the digits at positions 0..lastKept remain
// (position 0 is the first digit), -1 <= lastKept <= 16. Only the digit after
// the last kept one is looked at; a carry out of the first digit gives 10^17
// and raises the exponent, and lastKept = -1 leaves 0 or 10^17. Inline so
// that a constant position divides by a constant.
inline void RoundHalfUpAfter(DecimalDigits& d, int lastKept) {
  const std::uint64_t unit = kPowersOfTen[static_cast<std::size_t>(17 - lastKept)];
  const std::uint64_t dropped = d.digits % unit;
  d.digits -= dropped;
  if (dropped >= unit / 2) d.digits += unit;
  if (d.digits == kTenTo18) {
    d.digits = kTenTo17;
    ++d.exponent;
  }
}

}  // namespace razezi
