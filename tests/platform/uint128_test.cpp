/*
 * Runs one typed suite over both 128-bit types, checking multiplication, division with remainder,
 * shifts, addition and subtraction with carry and wrap-around, comparison and masking. Each case
 * gives its operands and results as Bits, a high and a low 64-bit half. Make joins the halves into
 * a value of the type under test, and ExpectBits splits a result back for comparison. Both types
 * are therefore checked against the same literal table.
 */
#include "platform/uint128.h"

#include <gtest/gtest.h>

#include <cstdint>

// The 128-bit arithmetic of the number forms and the raster, against values
// worked out independently. The portable type is what i686 builds use; it
// runs here beside the built-in one, which shows the table itself is right.
namespace razezi {
namespace {

struct Bits {
  std::uint64_t high;
  std::uint64_t low;
};

constexpr std::uint64_t kMax = ~std::uint64_t{0};

template <typename T>
class UInt128Test : public ::testing::Test {
protected:
  // high goes to bits 64 to 127 and low to bits 0 to 63, so {1, 0} is 2^64.
  static T Make(Bits b) { return T{b.high} << 64 | T{b.low}; }
  static void ExpectBits(const T& v, Bits b) {
    // The shift by 64 leaves the high half, and the plain cast keeps the low 64 bits.
    EXPECT_EQ(static_cast<std::uint64_t>(v >> 64), b.high);
    EXPECT_EQ(static_cast<std::uint64_t>(v), b.low);
  }
};

using Types = ::testing::Types<PortableUInt128, UInt128>;
// Every TYPED_TEST below runs once for each type in Types.
TYPED_TEST_SUITE(UInt128Test, Types);

TYPED_TEST(UInt128Test, MultipliesTwo64BitValuesIntoAllTheirBits) {
  struct Case {
    std::uint64_t a, b;
    Bits product;
  };
  // Worked: kMax * kMax = 2^128 - 2^65 + 1, which is high 0xFFFFFFFFFFFFFFFE and low 1. Likewise
  // 2^32 * 2^32 = 2^64, which is high 1 and low 0.
  const Case cases[] = {
      {0, kMax, {0, 0}},
      {1, kMax, {0, kMax}},
      {kMax, kMax, {0xFFFFFFFFFFFFFFFE, 1}},
      {std::uint64_t{1} << 32, std::uint64_t{1} << 32, {1, 0}},  // the low half carries over
      {0xFFFFFFFF, 0xFFFFFFFF, {0, 0xFFFFFFFE00000001}},
      {kMax, 2, {1, 0xFFFFFFFFFFFFFFFE}},
      {kMax, 0x100000001, {0x100000000, 0xFFFFFFFEFFFFFFFF}},
      // Both cross products carry into the middle column at once.
      {0x80000000FFFFFFFF, 0xFFFFFFFF80000000, {0x80000000BFFFFFFE, 0x8000000080000000}},
      {0x6765C793FA10079D, 0xFFFFFF0000000000, {0x6765C72C944873A2, 0xEFF8630000000000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.a << " * " << c.b);
    // The left operand is a 128-bit value and the right a plain 64-bit one, so mixed operands are
    // covered.
    this->ExpectBits(TypeParam{c.a} * c.b, c.product);
  }
}

TYPED_TEST(UInt128Test, MultipliesWideValuesModulo2To128) {
  struct Case {
    Bits a, b, product;
  };
  // Products past 128 bits wrap. (2^64 + 1)(2^64 - 1) = 2^128 - 1, which is all ones, and 2^64 *
  // 2^64 = 2^128 wraps to 0.
  const Case cases[] = {
      {{1, 1}, {0, kMax}, {kMax, kMax}},
      {{1, 0}, {1, 0}, {0, 0}},
      {{0x1D6329F1, 0xC35CA4BFABB9F561}, {0, 0x5F5E1}, {0xAF298D050E43, 0x95D69670B12B7F41}},
  };
  for (const Case& c : cases) {
    TypeParam product = this->Make(c.a);
    product *= this->Make(c.b);
    this->ExpectBits(product, c.product);
  }
}

TYPED_TEST(UInt128Test, DividesWithQuotientAndRemainder) {
  struct Case {
    Bits dividend, divisor, quotient, remainder;
  };
  // (2^128 - 1) / (2^64 - 1) = 2^64 + 1, so the first quotient is {1, 1}. 2^127 / 3 leaves 2. In
  // the last case 2^64 is 1 modulo 2^64 - 1, so the dividend is 4 modulo it, with quotient kMax.
  const Case cases[] = {
      {{kMax, kMax}, {0, kMax}, {1, 1}, {0, 0}},
      {{kMax, kMax}, {0, 1}, {kMax, kMax}, {0, 0}},
      {{kMax, kMax}, {0x8000000000000000, 0}, {0, 1}, {0x7FFFFFFFFFFFFFFF, kMax}},
      {{0x8000000000000000, 0}, {0, 3}, {0x2AAAAAAAAAAAAAAA, 0xAAAAAAAAAAAAAAAA}, {0, 2}},
      // 2^127 / 5^48, as the scientific form's tables divide.
      {{0x8000000000000000, 0},
       {0xAF298D050E43, 0x95D69670B12B7F41},
       {0, 0xBB12},
       {0x55116439A0CB, 0xB7051AA8C4FC926E}},
      {{0, 7}, {0, 2}, {0, 3}, {0, 1}},
      {{0, 0}, {0, 5}, {0, 0}, {0, 0}},
      {{0xAF298D050E43, 0x95D69670B12B7F41},
       {0xAF298D050E43, 0x95D69670B12B7F42},
       {0, 0},
       {0xAF298D050E43, 0x95D69670B12B7F41}},
      // The largest quotient that fits 64 bits, as the raster's steps need.
      {{0xFFFFFFFFFFFFFFFE, 5}, {0, kMax}, {0, kMax}, {0, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.dividend.high << ':' << c.dividend.low
                                      << " / " << c.divisor.high << ':' << c.divisor.low);
    this->ExpectBits(this->Make(c.dividend) / this->Make(c.divisor), c.quotient);
    this->ExpectBits(this->Make(c.dividend) % this->Make(c.divisor), c.remainder);
  }
}

TYPED_TEST(UInt128Test, ShiftsAcrossTheHalves) {
  struct Case {
    Bits value;
    int n;
    Bits left, right;
  };
  // A shift by 64 moves one half wholly into the other. A shift by 68 moves it and shifts 4 bits
  // more, so a nibble falls off the end.
  const Case cases[] = {
      {{0, 1}, 0, {0, 1}, {0, 1}},
      {{0, 1}, 63, {0, 0x8000000000000000}, {0, 0}},
      {{0, 1}, 64, {1, 0}, {0, 0}},
      {{0, 1}, 127, {0x8000000000000000, 0}, {0, 0}},
      {{0x8000000000000000, 0}, 127, {0, 0}, {0, 1}},
      {{1, 0x8000000000000001}, 1, {3, 2}, {0, 0xC000000000000000}},
      {{0x0123456789ABCDEF, 0xFEDCBA9876543210},
       64,
       {0xFEDCBA9876543210, 0},
       {0, 0x0123456789ABCDEF}},
      {{0x0123456789ABCDEF, 0xFEDCBA9876543210},
       68,
       {0xEDCBA98765432100, 0},
       {0, 0x00123456789ABCDE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    this->ExpectBits(this->Make(c.value) << c.n, c.left);
    this->ExpectBits(this->Make(c.value) >> c.n, c.right);
  }
}

TYPED_TEST(UInt128Test, AddsAndSubtractsWithCarryAndWrapAround) {
  struct Case {
    Bits a, b, sum, difference;
  };
  // 0 - 1 wraps to all ones in both halves.
  const Case cases[] = {
      {{0, kMax}, {0, 1}, {1, 0}, {0, 0xFFFFFFFFFFFFFFFE}},
      {{kMax, kMax}, {0, 1}, {0, 0}, {kMax, 0xFFFFFFFFFFFFFFFE}},
      {{1, 0}, {0, 1}, {1, 1}, {0, kMax}},  // the difference borrows from the high half
      {{0, 0}, {0, 1}, {0, 1}, {kMax, kMax}},
  };
  for (const Case& c : cases) {
    this->ExpectBits(this->Make(c.a) + this->Make(c.b), c.sum);
    this->ExpectBits(this->Make(c.a) - this->Make(c.b), c.difference);
  }
}

TYPED_TEST(UInt128Test, ComparesAndMasksLikeNumbers) {
  // high is 2^64 and low is 2^64 - 1: adjacent values with no bit in common.
  const TypeParam high = this->Make({1, 0});
  const TypeParam low = this->Make({0, kMax});
  EXPECT_TRUE(low < high);
  EXPECT_FALSE(high < low);
  EXPECT_TRUE(high != low);
  EXPECT_TRUE((high & low) == 0);
  this->ExpectBits(this->Make({0xF0F0, 0x0FF0}) & this->Make({0xFF00, 0xFF00}), {0xF000, 0x0F00});
}

}  // namespace
}  // namespace razezi
