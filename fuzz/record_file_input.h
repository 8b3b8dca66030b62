#pragma once

// A fuzzer's input made into an episodic record file on disk, shared by the
// targets that read one.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace razezi::fuzz {

// The file's bytes: `rest` itself, or with `tiled` its first 2 bytes as a
// length (little-endian, modulo `mostBytes` + 1) and the others repeated to
// fill it, so that a short input makes a file of several records.
inline std::string RecordFileBytes(std::string_view rest, bool tiled, std::size_t mostBytes) {
  if (!tiled) return std::string(rest);
  if (rest.size() < 3) return {};
  const std::size_t length = (static_cast<std::size_t>(static_cast<std::uint8_t>(rest[0])) |
                              static_cast<std::size_t>(static_cast<std::uint8_t>(rest[1])) << 8) %
                             (mostBytes + 1);
  rest.remove_prefix(2);
  std::string bytes;
  bytes.reserve(length);
  while (bytes.size() < length) bytes.append(rest.substr(0, length - bytes.size()));
  return bytes;
}

// The one file of the process that holds the input; false when it cannot be
// written.
inline const std::filesystem::path& ScratchRecordFile() {
  static const std::filesystem::path file = [] {
    // tools/fuzz points TMPDIR at a folder in memory that it removes again.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("razezi-ep-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder / "run.EP1";
  }();
  return file;
}

inline bool WriteScratchRecordFile(const std::string& bytes) {
  std::ofstream out(ScratchRecordFile(), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace razezi::fuzz
