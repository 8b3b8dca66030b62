#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "calibration/ini_file.h"
#include "platform/failure.h"

namespace razezi::test {

inline void WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// The file's bytes, or nothing when it does not exist.
inline std::optional<std::string> ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A write of the settings file that must be refused.
inline void ExpectRefused(const std::filesystem::path& file) {
  try {
    WriteIniString(file, "Cal", "c1", "a value longer than the old one");
    ADD_FAILURE() << "write accepted";
  } catch (const Failure& e) {
    EXPECT_STREQ(e.what(), "Unable to write to RAZezi.ini");
  }
}

}  // namespace razezi::test
