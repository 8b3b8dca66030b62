// Any bytes as the settings file: reading never crashes, and a value saved
// is read back as saved while every other key keeps its value.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "calibration/ini_file.h"
#include "platform/failure.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "settings file: %s\n", what);
    std::abort();
  }
}

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    // tools/fuzz points TMPDIR at a folder in memory that it removes again:
    // every save is flushed to the disk, which on a real one would cost more
    // than the rest of the run.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("razezi-ini-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

// A value the file can hold as it is: no line end, no blanks at its ends.
std::string Storable(std::string_view text) {
  std::string value;
  for (char c : text) {
    if (c != '\r' && c != '\n') value += c;
  }
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
  return value.substr(0, 2047);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The file, then after the last 0x00 byte the value to save.
  const std::size_t split = bytes.rfind('\0');
  const std::string_view content = split == std::string_view::npos ? bytes : bytes.substr(0, split);
  const std::string value =
      Storable(split == std::string_view::npos ? "42" : bytes.substr(split + 1));

  const std::filesystem::path file = Folder() / "RAZezi.ini";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  const std::string c2 = razezi::ReadIniString(file, "Cal", "c2", "-");
  const std::string other = razezi::ReadIniString(file, "Other", "c1", "-");

  razezi::WriteIniString(file, "Cal", "c1", value);

  Check(razezi::ReadIniString(file, "Cal", "c1", "-") == value, "saved value not read back");
  Check(razezi::ReadIniString(file, "Cal", "c2", "-") == c2, "another key changed");
  Check(razezi::ReadIniString(file, "Other", "c1", "-") == other, "another section changed");
  return 0;
}
