#pragma once

#include <bit>
#include <compare>
#include <cstdint>

// An unsigned 128-bit integer for the few products and quotients that
// outgrow 64 bits: the number forms' scaling by powers of ten and the
// raster's line steps. GCC and Clang have one on 64-bit targets only; on the
// others (i686) PortableUInt128 gives the same results from two 64-bit
// halves, with the built-in type's wrap-around semantics.
namespace razezi {

class PortableUInt128 {
public:
  constexpr PortableUInt128() = default;
  // Implicit, as the built-in type converts from a 64-bit value.
  constexpr PortableUInt128(std::uint64_t low) : low_(low) {}  // NOLINT
  constexpr PortableUInt128(std::uint64_t high, std::uint64_t low) : high_(high), low_(low) {}

  constexpr std::uint64_t high() const { return high_; }
  constexpr std::uint64_t low() const { return low_; }
  explicit constexpr operator std::uint64_t() const { return low_; }

  friend constexpr bool operator==(const PortableUInt128&, const PortableUInt128&) = default;
  // high_ is declared first, so the member-wise order is the numeric one.
  friend constexpr std::strong_ordering operator<=>(const PortableUInt128&,
                                                    const PortableUInt128&) = default;

  friend constexpr PortableUInt128 operator+(PortableUInt128 a, PortableUInt128 b) {
    const std::uint64_t low = a.low_ + b.low_;
    return {a.high_ + b.high_ + (low < a.low_ ? 1 : 0), low};
  }
  friend constexpr PortableUInt128 operator-(PortableUInt128 a, PortableUInt128 b) {
    return {a.high_ - b.high_ - (a.low_ < b.low_ ? 1 : 0), a.low_ - b.low_};
  }
  friend constexpr PortableUInt128 operator*(PortableUInt128 a, PortableUInt128 b) {
    const PortableUInt128 low = Multiply(a.low_, b.low_);
    return {low.high_ + a.high_ * b.low_ + a.low_ * b.high_, low.low_};
  }
  constexpr PortableUInt128& operator*=(PortableUInt128 b) { return *this = *this * b; }
  friend constexpr PortableUInt128 operator&(PortableUInt128 a, PortableUInt128 b) {
    return {a.high_ & b.high_, a.low_ & b.low_};
  }
  friend constexpr PortableUInt128 operator|(PortableUInt128 a, PortableUInt128 b) {
    return {a.high_ | b.high_, a.low_ | b.low_};
  }
  // 0 <= n < 128, as for the built-in type.
  friend constexpr PortableUInt128 operator<<(PortableUInt128 a, int n) {
    if (n == 0) return a;
    if (n >= 64) return {a.low_ << (n - 64), 0};
    return {a.high_ << n | a.low_ >> (64 - n), a.low_ << n};
  }
  friend constexpr PortableUInt128 operator>>(PortableUInt128 a, int n) {
    if (n == 0) return a;
    if (n >= 64) return {0, a.high_ >> (n - 64)};
    return {a.high_ >> n, a.low_ >> n | a.high_ << (64 - n)};
  }
  // The divisor must not be 0, as for the built-in type.
  friend constexpr PortableUInt128 operator/(PortableUInt128 a, PortableUInt128 b);
  friend constexpr PortableUInt128 operator%(PortableUInt128 a, PortableUInt128 b);

  // The full product of two 64-bit values, from four 32-bit ones.
  static constexpr PortableUInt128 Multiply(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t kLow32 = 0xFFFF'FFFFu;
    const std::uint64_t aLow = a & kLow32, aHigh = a >> 32;
    const std::uint64_t bLow = b & kLow32, bHigh = b >> 32;
    const std::uint64_t lowLow = aLow * bLow;
    const std::uint64_t highLow = aHigh * bLow;
    const std::uint64_t lowHigh = aLow * bHigh;
    // Below 3 × 2^32: the middle column cannot overflow.
    const std::uint64_t middle = (lowLow >> 32) + (highLow & kLow32) + (lowHigh & kLow32);
    return {aHigh * bHigh + (highLow >> 32) + (lowHigh >> 32) + (middle >> 32),
            middle << 32 | (lowLow & kLow32)};
  }

private:
  std::uint64_t high_ = 0;
  std::uint64_t low_ = 0;
};

namespace uint128_detail {

struct Division {
  PortableUInt128 quotient;
  PortableUInt128 remainder;
};

// Shift and subtract from the dividend's highest bit: at most 128 steps, and
// taken only where the built-in type is missing.
constexpr Division Divide(PortableUInt128 a, PortableUInt128 b) {
  Division d{};
  const int bits =
      a.high() != 0 ? 128 - std::countl_zero(a.high()) : 64 - std::countl_zero(a.low());
  for (int i = bits - 1; i >= 0; --i) {
    // Below 2^(bits - i): the shift never loses a bit.
    d.remainder = d.remainder << 1 | PortableUInt128{(a >> i).low() & 1};
    d.quotient = d.quotient << 1;
    if (d.remainder >= b) {
      d.remainder = d.remainder - b;
      d.quotient = d.quotient | PortableUInt128{1};
    }
  }
  return d;
}

}  // namespace uint128_detail

constexpr PortableUInt128 operator/(PortableUInt128 a, PortableUInt128 b) {
  return uint128_detail::Divide(a, b).quotient;
}
constexpr PortableUInt128 operator%(PortableUInt128 a, PortableUInt128 b) {
  return uint128_detail::Divide(a, b).remainder;
}

#if defined(__SIZEOF_INT128__) && !defined(RAZEZI_PORTABLE_UINT128)
using UInt128 = unsigned __int128;
#else
using UInt128 = PortableUInt128;
#endif

}  // namespace razezi
