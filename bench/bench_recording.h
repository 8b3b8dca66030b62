#pragma once

// What the benchmarks over recordings share: a folder of their own for the
// files they make, and a recording written as the program writes one.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "datafiles/episodic_format.h"
#include "driver/scan.h"
#include "platform/output_file.h"
#include "platform/utf8_path.h"

namespace razezi::bench {

// Makes $TMPDIR (or /tmp) / NAME-PID for the files of one run: they stay in
// the page cache, so that the figures are those of the work around the disk.
inline std::filesystem::path MakeBenchFolder(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  std::filesystem::path path = PathFromUtf8(tmp != nullptr ? tmp : "/tmp") /
                               PathFromUtf8(name + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(path);
  return path;
}

// A recording of `episodes` records at `path`: the header record, then data
// records 100 ms apart, each first filled by `fill(record)`. The header
// names the conversion tests' coefficients.
template <typename Fill>
void WriteRecording(const std::string& path, int episodes, Fill fill) {
  OutputFile file = OutputFile::Create(path);
  std::vector<std::byte> bytes(episodic::RecordBytes);
  Scan record{};
  for (int e = 0; e < episodes; ++e) {
    fill(record);
    if (e == 0) {
      episodic::FillHeader(record, {.episodeTotal = static_cast<std::uint32_t>(episodes),
                                    .delayMs = 100,
                                    .seriesStart = 45292.5,
                                    .c1 = 0.34536F,
                                    .c2 = 0.000032F,
                                    .c3 = 337.6F});
    } else {
      record[0] = static_cast<float>(e * 100);
    }
    episodic::EncodeRecord(record, bytes.data());
    file.writeAll(bytes.data(), bytes.size());
  }
  file.close();
}

}  // namespace razezi::bench
