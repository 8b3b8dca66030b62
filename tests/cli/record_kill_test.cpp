// razezi-ep killed outright at random moments of a series: every record whose
// write had returned must be in the file, whole and unchanged, with at most
// one piece shorter than a record after them. The tool's witness file says
// which records had returned, and with which bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "temp_dir.h"
#include "tool_process.h"

namespace razezi::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t RecordBytes = 8204;
constexpr int Kills = 100;
constexpr int AtOnce = 4;  // the tool mostly sleeps between scans
constexpr std::uint32_t Seed = 20240607;
// The scan time is the program's 100 ms, so the first 1.2 s see the start-up,
// the header and about ten data records.
constexpr int LatestKillMs = 1200;

// 64-bit FNV-1a, the witness's checksum, written here again.
std::uint64_t Fnv1a(const char* bytes, std::size_t size) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= static_cast<unsigned char>(bytes[i]);
    hash *= 1099511628211ULL;
  }
  return hash;
}

struct Witnessed {
  std::uint64_t index = 0;
  std::uint64_t checksum = 0;
};

// The witness's complete lines; a line the kill cut off says nothing.
std::vector<Witnessed> ReadWitness(const std::filesystem::path& file) {
  const std::string text = FileText(file);
  std::vector<Witnessed> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::istringstream line(text.substr(start, end - start));
    Witnessed w;
    line >> w.index >> std::hex >> w.checksum;
    lines.push_back(w);
  }
  return lines;
}

struct Outcome {
  std::size_t witnessed = 0, whole = 0, tail = 0;
};

// Checks one killed run's folder; returns what it found.
Outcome CheckKilledRun(const std::filesystem::path& folder, const std::string& context) {
  const std::string bytes = FileText(folder / "run.EP1");
  const std::vector<Witnessed> witness = ReadWitness(folder / "w.txt");
  Outcome outcome{witness.size(), bytes.size() / RecordBytes, bytes.size() % RecordBytes};

  for (std::size_t i = 0; i < witness.size(); ++i) {
    EXPECT_EQ(witness[i].index, i) << context;
    if (witness[i].index >= outcome.whole) {
      ADD_FAILURE() << context << ": record " << witness[i].index << " returned but the file has "
                    << outcome.whole << " whole records";
      continue;
    }
    EXPECT_EQ(Fnv1a(bytes.data() + witness[i].index * RecordBytes, RecordBytes),
              witness[i].checksum)
        << context << ": record " << witness[i].index << " changed";
  }
  // A record may have been written and the kill have come before its line.
  EXPECT_LE(outcome.whole, outcome.witnessed + 1) << context;
  if (outcome.whole > 0) {
    float header[4];
    std::memcpy(header, bytes.data(), sizeof header);
    EXPECT_EQ(header[1], 100000000.0F) << context << ": record 0 is the header";
    EXPECT_EQ(header[2], 0.0F) << context;
    EXPECT_EQ(header[3], 1.0F) << context;
    // Described before the first record, and never since: the first version
    // of the description, whole.
    const nlohmann::json description =
        nlohmann::json::parse(FileText(folder / "run.EP1.json"), nullptr, false);
    EXPECT_FALSE(description.is_discarded()) << context << ": the description is no JSON";
    EXPECT_EQ(description.value("record_file", ""), "run.EP1") << context;
    EXPECT_FALSE(description.contains("ended")) << context;
  }
  return outcome;
}

struct Running {
  std::unique_ptr<TempDir> dir;
  std::unique_ptr<ToolProcess> tool;
  Clock::time_point killAt;
  int killMs = 0;
};

TEST(RecordToolKilled, KeepsEveryReturnedRecordWholeAndUnchanged) {
  std::mt19937 random(Seed);
  std::uniform_int_distribution<int> moment(0, LatestKillMs);
  std::vector<Running> running;
  int started = 0, checked = 0;
  std::size_t mostRecords = 0, withTail = 0, empty = 0, unwitnessed = 0;
  bool toldUnrecordedEnd = false;

  while (checked < Kills) {
    while (started < Kills && running.size() < AtOnce) {
      Running run;
      run.dir = std::make_unique<TempDir>();
      // A settings folder each, as different users have: one RaZezi per
      // settings folder drives the instrument.
      const std::filesystem::path config = *run.dir / "config";
      std::filesystem::create_directories(config / "RaZezi");
      std::ofstream(config / "RaZezi" / "RAZezi.ini", std::ios::binary) << "[Cal]\r\nc3=341.5\r\n";
      const ToolOptions options{{"record", "run", "--episodes", "1", "--witness", "w.txt"},
                                {SettingsFolderSetting(config)},
                                {},
                                false};
      run.killMs = moment(random);
      run.killAt = Clock::now() + std::chrono::milliseconds(run.killMs);
      run.tool = std::make_unique<ToolProcess>(run.dir->path(), options);
      ASSERT_TRUE(run.tool->started());
      running.push_back(std::move(run));
      ++started;
    }
    const auto next = std::min_element(running.begin(), running.end(),
                                       [](auto& a, auto& b) { return a.killAt < b.killAt; });
    std::this_thread::sleep_until(next->killAt);
    const std::string context =
        "kill at " + std::to_string(next->killMs) + " ms (seed " + std::to_string(Seed) + ")";
    EXPECT_TRUE(next->tool->running()) << context << ": ended by itself: " << next->tool->err();
    next->tool->kill();
    const std::optional<int> status = next->tool->awaitEnd(30s);
    ASSERT_TRUE(status.has_value()) << context;

    const Outcome outcome = CheckKilledRun(next->dir->path(), context);
    if (outcome.whole >= 2 && !toldUnrecordedEnd) {
      const Finished info =
          RunToEnd(next->dir->path(), ToolOptions{{"info", "run.EP1"}, {}, {}, false}, 30s);
      EXPECT_NE(info.out.find("  ended:               not recorded (the program stopped while "
                              "recording)\n"),
                std::string::npos)
          << context << ": " << info.out << info.err;
      toldUnrecordedEnd = true;
    }
    mostRecords = std::max(mostRecords, outcome.whole);
    withTail += outcome.tail > 0 ? 1 : 0;
    empty += outcome.whole == 0 ? 1 : 0;
    unwitnessed += outcome.whole > outcome.witnessed ? 1 : 0;
    running.erase(next);
    ++checked;
  }
  std::cout << Kills << " kills: up to " << mostRecords << " records, " << empty
            << " without a record, " << unwitnessed << " with a record written but not witnessed, "
            << withTail << " with a piece of a record at the end\n";
  EXPECT_TRUE(toldUnrecordedEnd) << "no run killed with two records to ask info about";
}

}  // namespace
}  // namespace razezi::test
