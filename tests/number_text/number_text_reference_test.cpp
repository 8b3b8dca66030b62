// Compares both number text forms with an exact model over a million and
// more singles: random bit patterns, every binade, subnormals, exact ties at
// the shown position, and the neighbourhoods of the layout limits and of the
// powers of ten.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/number_text.h"
#include "exact_reference.h"

#ifndef RAZEZI_RANDOM_SINGLES
#define RAZEZI_RANDOM_SINGLES 1'000'000
#endif

namespace razezi {
namespace {

using testing::ReferenceFixedText;
using testing::ReferenceScientificText;

float FromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// The singles to compare: about RAZEZI_RANDOM_SINGLES chosen at random plus
// every single of a few chosen neighbourhoods.
std::vector<float> Singles() {
  std::mt19937_64 random(20240611);
  std::vector<float> values;
  const auto bits = [&random] { return static_cast<std::uint32_t>(random()); };
  const auto add = [&values](float v) {
    if (!std::isnan(v)) values.push_back(v);
  };
  const std::size_t n = RAZEZI_RANDOM_SINGLES;

  for (std::size_t i = 0; i < n * 4 / 10; ++i) add(FromBits(bits()));
  // Every binade equally often, the subnormals as one more.
  for (std::size_t i = 0; i < n * 4 / 10; ++i) {
    const std::uint32_t biased = bits() % 255;
    add(FromBits((bits() & 0x8000'0000u) | biased << 23 | (bits() & 0x7F'FFFFu)));
  }
  // Exact ties at the shown position: q / 2^(d+1) with q odd is a tie at d
  // decimals; q × 5^k with five significant digits ending in 5, scaled by a
  // power of two that keeps them, is a tie at the 4th significant digit.
  for (std::size_t i = 0; i < n / 20; ++i) {
    for (const int d : {1, 3, 12}) {
      const std::uint32_t q = (bits() >> (8 + bits() % 24)) | 1;
      add((bits() & 1 ? -1.0f : 1.0f) * std::ldexp(static_cast<float>(q), -(d + 1)));
    }
    const int k = static_cast<int>(bits() % 7);  // q × 5^k in [10^4, 10^5)
    const std::uint32_t five = static_cast<std::uint32_t>(std::pow(5, k));
    const std::uint32_t q = (10'000 / five + bits() % (90'000 / five)) | 1;
    add(std::ldexp(static_cast<float>(q), -k));
    add(static_cast<float>((10 * (100 + bits() % 900) + 5) * std::pow(10, bits() % 5)));
  }
  // Every single within a few hundred steps of the layout limits, of 1, of
  // each power of ten, and the smallest subnormals.
  const auto around = [&](float centre, int steps) {
    const auto c = static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(centre));
    for (std::int64_t b = std::max<std::int64_t>(c - steps, 0);
         b <= std::min<std::int64_t>(c + steps, 0x7F80'0000); ++b) {
      add(FromBits(static_cast<std::uint32_t>(b)));
      add(-FromBits(static_cast<std::uint32_t>(b)));
    }
  };
  around(std::ldexp(1.0f, -116), 300);
  around(std::ldexp(1.0f, 119), 300);
  around(0.0f, 300);
  around(std::numeric_limits<float>::max(), 10);
  for (int e = -45; e <= 38; ++e) around(static_cast<float>(std::pow(10.0, e)), 20);
  return values;
}

std::string Hex(float v) {
  std::ostringstream s;
  s << "0x" << std::hex << std::bit_cast<std::uint32_t>(v) << " (" << v << ")";
  return s.str();
}

// Runs `form` over all values, reporting the first few mismatches.
void CompareAll(const std::vector<float>& values, const char* name,
                const std::function<std::pair<std::string, std::string>(float)>& form) {
  int mismatches = 0;
  for (const float v : values) {
    const auto [actual, expected] = form(v);
    if (actual == expected) continue;
    ADD_FAILURE() << name << " of " << Hex(v) << ": \"" << actual << "\", exact \"" << expected
                  << '"';
    if (++mismatches == 10) return;
  }
}

class NumberTextAgainstExact : public ::testing::Test {
protected:
  static void SetUpTestSuite() { values_ = new std::vector<float>(Singles()); }
  static void TearDownTestSuite() {
    delete values_;
    values_ = nullptr;
  }
  static const std::vector<float>& Values() { return *values_; }

private:
  static inline std::vector<float>* values_ = nullptr;
};

// The buffer forms write into buffers of exactly the promised capacity, so
// that a sanitizer build sees any write past it.
TEST_F(NumberTextAgainstExact, FixedForm) {
  for (const auto& [width, decimals] : {std::pair{14, 12}, {6, 3}, {7, 1}}) {
    const std::size_t capacity = FloatFixedTextCapacity(width, decimals);
    const auto buffer = std::make_unique<char[]>(capacity);
    const std::string name =
        "FloatFixedText(" + std::to_string(width) + ", " + std::to_string(decimals) + ")";
    CompareAll(Values(), name.c_str(), [&](float v) {
      char* end = WriteFloatFixedText(buffer.get(), width, decimals, v);
      return std::pair{std::string(buffer.get(), end), ReferenceFixedText(width, decimals, v)};
    });
  }
}

TEST_F(NumberTextAgainstExact, ScientificForm) {
  const auto buffer = std::make_unique<char[]>(kScientificTextCapacity);
  CompareAll(Values(), "ScientificText", [&](float v) {
    char* end = WriteScientificText(buffer.get(), v, ',');
    return std::pair{std::string(buffer.get(), end), ReferenceScientificText(v, ',')};
  });
}

// The form for a run of values writes the same texts back to back, NaN
// included, within the capacity of every value.
TEST_F(NumberTextAgainstExact, ScientificFormOfARun) {
  std::vector<float> values = Values();
  values.insert(values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2),
                {std::bit_cast<float>(0x7FC0'0000u), std::bit_cast<float>(0xFF80'0001u)});
  const auto buffer = std::make_unique<char[]>(values.size() * kScientificTextCapacity);
  char* end = WriteScientificTexts(buffer.get(), values.data(), values.size(), '.');
  std::string expected;
  for (const float v : values) expected += ReferenceScientificText(v, '.');
  const std::string actual(buffer.get(), end);
  ASSERT_EQ(actual.size(), expected.size());
  EXPECT_TRUE(actual == expected);
}

}  // namespace
}  // namespace razezi
