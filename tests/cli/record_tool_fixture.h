#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "local_days.h"
#include "platform/utf8_path.h"
#include "temp_dir.h"
#include "tool_process.h"

// razezi-ep recording on the virtual instrument in a folder of its own, with
// a settings file of its own: what the recording tests share.
namespace razezi::test {

// Generous for a loaded machine and a sanitizer build; a run that works takes
// a fraction of them.
inline constexpr auto EndBound = std::chrono::seconds(60);

inline constexpr std::size_t RecordBytes = 8204;
inline constexpr int Slots = 2051;
using Record = std::array<float, Slots>;

// Not the defaults, and exact in binary, so that the header must hold these
// very values.
inline constexpr float C1 = 0.375F;
inline constexpr float C2 = 0x1p-15F;  // 0.000030517578125
inline constexpr float C3 = 341.5F;

struct RecordFileContents {
  std::vector<Record> records;
  std::size_t tailBytes = 0;  // a piece shorter than a record after them
};

inline RecordFileContents ReadRecords(const std::filesystem::path& file) {
  const std::string bytes = FileText(file);
  RecordFileContents contents;
  const std::size_t whole = bytes.size() / RecordBytes;
  contents.records.resize(whole);
  for (std::size_t r = 0; r < whole; ++r) {
    // The file is little-endian, as this machine is.
    std::memcpy(contents.records[r].data(), bytes.data() + r * RecordBytes, RecordBytes);
  }
  contents.tailBytes = bytes.size() % RecordBytes;
  return contents;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Days since 30 December 1899 of the local date and time now, to the second.
inline double LocalDaysNow() {
  const std::time_t now = std::time(nullptr);
  return LocalDays(*std::localtime(&now));
}

class RecordTool : public testing::Test {
protected:
  RecordTool() {
    std::filesystem::create_directories(dir / "config" / "RaZezi");
    std::ofstream(dir / "config" / "RaZezi" / "RAZezi.ini", std::ios::binary)
        << "[Cal]\r\nc1=0.375\r\nc2=0.000030517578125\r\nc3=341.5\r\n";
  }

  std::vector<std::string> environment(std::vector<std::string> extra = {}) const {
    extra.push_back(SettingsFolderSetting(dir / "config"));
    extra.push_back("RAZEZI_SIM_LOG=" + Utf8FromPath(log()));
    return extra;
  }

  ToolOptions options(std::vector<std::string> arguments,
                      std::vector<std::string> extraEnvironment = {}) const {
    return ToolOptions{std::move(arguments), environment(std::move(extraEnvironment)), {}, false};
  }

  Finished run(const ToolOptions& toolOptions) {
    return RunToEnd(dir.path(), toolOptions, EndBound);
  }

  // Waits until the file holds `count` whole records, or the tool has ended.
  bool awaitRecords(const ToolProcess& tool, const std::string& name, std::size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + EndBound;
    while (std::chrono::steady_clock::now() < deadline && tool.running()) {
      std::error_code absent;
      const auto size = std::filesystem::file_size(dir / PathFromUtf8(name), absent);
      if (!absent && size >= count * RecordBytes) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  std::filesystem::path log() const { return dir / "calls.log"; }

  // The driver calls, without their results.
  std::vector<std::string> calls() const {
    std::vector<std::string> calls;
    for (const std::string& line : Lines(FileText(log()))) {
      calls.push_back(line.substr(0, line.find(" = ")));
    }
    return calls;
  }

  long closes() const {
    const auto all = calls();
    return std::count(all.begin(), all.end(), "DriverClose()");
  }

  // What the tool left in its folder, besides its output and the settings.
  std::vector<std::string> filesMade() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (name != "stdout.txt" && name != "stderr.txt" && name != "config") names.push_back(name);
    }
    return names;
  }

  TempDir dir;
};

}  // namespace razezi::test
