#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "driver/scan.h"

namespace razezi::sim_test {

// The bits of every slot, so that NaNs and signed zeros compare exactly.
using ScanBits = std::array<std::uint32_t, PixelCount>;

inline ScanBits BitsOf(const float* scan) {
  ScanBits bits{};
  for (int p = 0; p < PixelCount; ++p) bits[p] = std::bit_cast<std::uint32_t>(scan[p]);
  return bits;
}

// Record `k` of a made-up recording, as the file holds it: the header's
// fields in slots 0 to 8 of record 0, a time stamp in slot 0 of the others,
// and pixels that tell every record and slot apart. A few pixels hold values
// that any conversion on the way would change: a NaN with a payload, a
// subnormal, minus zero and an infinity.
inline Scan RecordOf(int k) {
  Scan record{};
  for (int p = 0; p < PixelCount; ++p) record[p] = static_cast<float>(k * 4096 + p);
  record[700] = std::bit_cast<float>(0x7FC12345u + static_cast<std::uint32_t>(k));
  record[701] = std::bit_cast<float>(0x00000001u + static_cast<std::uint32_t>(k));
  record[702] = -0.0F;
  record[703] = -std::numeric_limits<float>::infinity();
  if (k == 0) {
    const float header[] = {0.0F, 50.0F, 0.0F, 1.0F, 1000.0F, 45292.5F, 3.2e-5F, 0.34536F, 337.6F};
    std::copy(std::begin(header), std::end(header), record.begin());
  } else {
    record[0] = static_cast<float>(k * 1000);  // the time stamp
  }
  return record;
}

// What the virtual instrument delivers for record `k`: the record, with the
// slots that hold fields taken from the nearest pixel the record holds.
inline ScanBits ReplayedScanOf(int k) {
  Scan scan = RecordOf(k);
  if (k == 0) {
    for (int slot = 0; slot < 9; ++slot) scan[slot] = scan[9];
  } else {
    scan[0] = scan[1];
  }
  return BitsOf(scan.data());
}

// The bytes of a file of `records` records of RecordOf, little-endian, with
// `extra` bytes after them.
inline std::string RecordingBytes(int records, const std::string& extra = "") {
  std::string bytes;
  for (int k = 0; k < records; ++k) {
    const Scan record = RecordOf(k);
    for (const float value : record) {
      const auto word = std::bit_cast<std::uint32_t>(value);
      for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(word >> shift));
    }
  }
  return bytes + extra;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  ASSERT_TRUE(file) << path;
}

}  // namespace razezi::sim_test
