/*
 * Gives the tests the start-up calibration bit for bit. Bits and Single move between a float and
 * its 32 bits without rounding, and Defaults fills slot 1 with those patterns.
 */
#pragma once

#include <bit>
#include <cstdint>

#include "calibration/calibration_store.h"

// The start-up's coefficients of channel 1, bit for bit.
namespace razezi::test {

inline std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }
inline float Single(std::uint32_t bits) { return std::bit_cast<float>(bits); }

constexpr std::uint32_t DefaultC1 = 0x3EB0D307;
constexpr std::uint32_t DefaultC2 = 0x380637BD;
constexpr std::uint32_t DefaultC3 = 0x43A8CCCD;
constexpr std::uint32_t DefaultC4 = 0;

inline Calibration Defaults() {
  Calibration cal;
  cal.CalC1[1] = Single(DefaultC1);
  cal.CalC2[1] = Single(DefaultC2);
  cal.CalC3[1] = Single(DefaultC3);
  cal.CalC4[1] = Single(DefaultC4);
  return cal;
}

}  // namespace razezi::test
