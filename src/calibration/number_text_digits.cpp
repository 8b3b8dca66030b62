#include "calibration/number_text_digits.h"

#include <array>
#include <bit>
#include <cstdint>

#include "platform/uint128.h"

namespace razezi {
namespace {

using u128 = UInt128;

// 5^s exactly, as three 64-bit limbs, least significant first. 5^62 needs
// 144 bits: enough to bring the smallest subnormal up to 18 digits.
using Limbs = std::array<std::uint64_t, 3>;
constexpr int kMaxFivePower = 62;
constexpr std::array<Limbs, kMaxFivePower + 1> kPowersOfFive = [] {
  std::array<Limbs, kMaxFivePower + 1> p{};
  p[0] = {1, 0, 0};
  for (int s = 1; s <= kMaxFivePower; ++s) {
    u128 carry = 0;
    for (int i = 0; i < 3; ++i) {
      const u128 t = u128{p[s - 1][i]} * 5 + carry;
      p[s][i] = static_cast<std::uint64_t>(t);
      carry = t >> 64;
    }
  }
  return p;
}();
// Beyond this 5^s no longer fits one limb.
constexpr int kMaxOneLimbFivePower = 27;

// A non-negative real as its integer part and what rounding to nearest needs
// of the dropped fraction f: `half` is f >= 1/2, `rest` is f not 0 and not 1/2.
struct Scaled {
  std::uint64_t whole;
  bool half;
  bool rest;
};

// m × 2^e × 10^s for s >= 0, known to be below 10^19.
Scaled ScaleUp(std::uint64_t m, int e, int s) {
  const int shift = -(e + s);
  if (shift <= 0) return {(m * kPowersOfFive[s][0]) << -shift, false, false};
  if (s <= kMaxOneLimbFivePower) {
    // m × 5^s < 2^87, and the result has at least 57 bits, so shift < 32.
    const u128 x = u128{m} * kPowersOfFive[s][0];
    const u128 below = x & ((u128{1} << shift) - 1);
    const u128 halfBit = u128{1} << (shift - 1);
    return {static_cast<std::uint64_t>(x >> shift), (below & halfBit) != 0,
            (below & (halfBit - 1)) != 0};
  }
  // Tiny magnitudes: m × 5^s has up to 169 bits; the result is the 64 bits
  // that start at bit `shift` (2 <= shift <= 113).
  const Limbs& p = kPowersOfFive[s];
  Limbs x{};
  u128 carry = 0;
  for (int i = 0; i < 3; ++i) {
    const u128 t = u128{m} * p[i] + carry;
    x[i] = static_cast<std::uint64_t>(t);
    carry = t >> 64;
  }
  const auto bitsFrom = [&x](int from) {  // 64 bits from bit `from`, zeros past the top
    const int limb = from / 64;
    const int bit = from % 64;
    std::uint64_t v = x[limb] >> bit;
    if (bit != 0 && limb + 1 < 3) v |= x[limb + 1] << (64 - bit);
    return v;
  };
  const auto anyBelow = [&x](int n) {  // any of bits 0..n-1 set
    for (int i = 0; i < n / 64; ++i)
      if (x[i] != 0) return true;
    const int bit = n % 64;
    return bit != 0 && (x[n / 64] & ((std::uint64_t{1} << bit) - 1)) != 0;
  };
  return {bitsFrom(shift), (bitsFrom(shift - 1) & 1) != 0, anyBelow(shift - 1)};
}

// m × 2^e / 10^t for 1 <= t <= 21, only reached for magnitudes of 10^18 and
// more, where e >= 37 > t; the numerator stays below 2^127.
Scaled ScaleDown(std::uint64_t m, int e, int t) {
  const std::uint64_t five = kPowersOfFive[t][0];
  const u128 x = u128{m} << (e - t);
  const u128 q = x / five;
  const auto r = static_cast<std::uint64_t>(x - q * five);
  // 5^t is odd, so the fraction r / 5^t is never exactly 1/2.
  return {static_cast<std::uint64_t>(q), 2 * r > five, r != 0};
}

}  // namespace

DecimalDigits EighteenDigits(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value) & 0x7FFF'FFFFu;
  if (bits == 0) return {0, 0};
  const int biased = static_cast<int>(bits >> 23);
  const std::uint64_t m = biased == 0 ? bits : (bits & 0x7F'FFFFu) | 0x80'0000u;
  const int e = biased == 0 ? -149 : biased - 150;

  // floor(log2 |value|), then floor(log10 2^that); the magnitude lies in
  // [10^e0, 10^(e0 + 2)), so scaling by 10^(17 - e0) gives 18 or 19 digits.
  const int binary = e + 63 - std::countl_zero(m);
  const int e0 = (binary * 78913) >> 18;
  const int s = 17 - e0;
  const Scaled v = s >= 0 ? ScaleUp(m, e, s) : ScaleDown(m, e, -s);

  DecimalDigits d{0, e0};
  if (v.whole < kTenTo18) {
    d.digits = v.whole + ((v.half && (v.rest || (v.whole & 1) != 0)) ? 1 : 0);
  } else {
    // 19 digits: drop the last one, rounding on it and on the fraction
    // beyond it; one scaling is enough.
    ++d.exponent;
    const std::uint64_t q = v.whole / 10;
    const std::uint64_t r = v.whole % 10;
    const bool beyond = v.half || v.rest;
    d.digits = q + ((r > 5 || (r == 5 && (beyond || (q & 1) != 0))) ? 1 : 0);
  }
  if (d.digits == kTenTo18) {
    d.digits = kTenTo17;
    ++d.exponent;
  }
  return d;
}

}  // namespace razezi
