#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calibration/calibration_store.h"
#include "calibration/number_text.h"
#include "datafiles/episodic_format.h"
#include "driver/scan.h"

namespace razezi::test {

inline constexpr std::size_t RecordSize = episodic::RecordBytes;
// The reference below reads the file's singles as they lie.
static_assert(std::endian::native == std::endian::little);

// A header record: the fields the conversion reads, and the first scan.
inline Scan HeaderRecord(float episodeCount, float c1 = 0.34536F, float c2 = 0.000032F,
                         float c3 = 337.6F) {
  Scan record{};
  for (int i = episodic::FirstScanSlot; i < PixelCount; ++i) record[i] = 500.0F + i;
  record[episodic::EpisodeTotalSlot] = episodeCount;
  record[episodic::OneSlot] = 1.0F;
  record[episodic::C1Slot] = c1;
  record[episodic::C2Slot] = c2;
  record[episodic::C3Slot] = c3;
  return record;
}

// Slot 1 with the coefficients HeaderRecord writes by default, the
// program's defaults for c1 to c3.
inline Calibration DefaultCoefficients() {
  Calibration cal;
  cal.CalC1[1] = 0.34536F;
  cal.CalC2[1] = 0.000032F;
  cal.CalC3[1] = 337.6F;
  return cal;
}

// A data record whose every pixel tells its record and pixel apart.
inline Scan DataRecord(int index, float timeMs) {
  Scan record{};
  record[0] = timeMs;
  for (int i = 1; i < PixelCount; ++i) record[i] = 1000.0F * index + i;
  return record;
}

inline std::string FileBytes(const std::vector<Scan>& records, std::string_view tail = {}) {
  std::string bytes(records.size() * RecordSize, '\0');
  for (std::size_t r = 0; r < records.size(); ++r) {
    episodic::EncodeRecord(records[r], reinterpret_cast<std::byte*>(bytes.data() + r * RecordSize));
  }
  bytes += tail;
  return bytes;
}

inline void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

inline std::optional<std::string> ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The conversion as it reads the record file once per line: from record 0,
// reading until the episode count is taken over or a read yields no whole
// record, skipping records below the skip count.
inline std::string ReferencePasses(std::string_view file, std::int32_t skip,
                                   std::int32_t episodeCount, const Calibration& cal,
                                   char decimalSeparator) {
  std::string out;
  for (int i = 0; i < PixelCount; ++i) {
    std::int64_t k = 0;
    std::int64_t j = 0;
    while (j < episodeCount) {
      const std::uint64_t offset = static_cast<std::uint64_t>(k) * RecordSize;
      if (offset + RecordSize > file.size()) break;
      if (k >= skip) {
        if (k == skip) out += WavelengthText(cal, i, 1);
        float value;
        std::memcpy(&value, file.data() + offset + 4 * static_cast<std::size_t>(i), 4);
        out += ScientificText(value, decimalSeparator);
        ++j;
      }
      ++k;
    }
    out += " \r\n";
  }
  return out;
}

// The lines of a table, without their CR LF.
inline std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string_view::npos;
       start = end + 2) {
    lines.emplace_back(text.substr(start, end - start));
  }
  if (start != text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

}  // namespace razezi::test
