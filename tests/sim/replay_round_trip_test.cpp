// A series recorded by razezi-ep on the lamp, played back into a second
// series: the program's record writer and the instrument's player must agree
// on the file, so that a recorded session shows its own scans again.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "tool_process.h"

namespace razezi::test {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kRecordBytes = 8204;
constexpr int kSlots = 2051;
// Bits, not floats, so that the comparison is exact.
using Record = std::array<std::uint32_t, kSlots>;

std::vector<Record> ReadRecords(const std::filesystem::path& file) {
  const std::string bytes = FileText(file);
  std::vector<Record> records(bytes.size() / kRecordBytes);
  for (std::size_t r = 0; r < records.size(); ++r) {
    // The file is little-endian, as this machine is.
    std::memcpy(records[r].data(), bytes.data() + r * kRecordBytes, kRecordBytes);
  }
  return records;
}

// The scan the instrument plays for record `k`: the slots that hold fields
// take the nearest pixel the record holds.
Record Played(const std::vector<Record>& recording, std::size_t k) {
  Record scan = recording[k];
  if (k == 0) {
    for (int slot = 0; slot < 9; ++slot) scan[slot] = scan[9];
  } else {
    scan[0] = scan[1];
  }
  return scan;
}

// What a record of the second series holds of the scan it recorded: slots 9
// on of a header record, slots 1 on of a data record.
bool Holds(const Record& record, bool header, const Record& scan) {
  const int first = header ? 9 : 1;
  return std::memcmp(record.data() + first, scan.data() + first,
                     (kSlots - first) * sizeof(std::uint32_t)) == 0;
}

struct Finished {
  int status = -1;
  std::string err;
};

Finished RecordSeries(const TempDir& dir, const std::string& name, int episodes,
                      std::vector<std::string> environment) {
  environment.push_back(SettingsFolderSetting(dir / "config"));
  ToolProcess tool(
      dir.path(),
      {{"record", name, "--episodes", std::to_string(episodes)}, environment, {}, false});
  const std::optional<int> status = tool.awaitEnd(60s);
  EXPECT_TRUE(status) << "razezi-ep did not end";
  return {status ? ExitStatus(*status) : -1, tool.err()};
}

TEST(ReplayRoundTrip, ASeriesRecordedFromAReplayHoldsTheRecordedScansInTurn) {
  TempDir dir;
  std::filesystem::create_directories(dir / "config");
  const Finished lampRun = RecordSeries(dir, "lamp", 4, {});
  ASSERT_EQ(lampRun.status, 0) << lampRun.err;
  const std::vector<Record> lamp = ReadRecords(dir / "lamp.EP1");
  ASSERT_EQ(lamp.size(), 4u);

  // More episodes than the recording holds: the replay goes round.
  const Finished replayRun =
      RecordSeries(dir, "replayed", 7, {"RAZEZI_SIM_REPLAY=" + (dir / "lamp.EP1").string()});
  ASSERT_EQ(replayRun.status, 0) << replayRun.err;
  const std::vector<Record> replayed = ReadRecords(dir / "replayed.EP1");
  ASSERT_EQ(replayed.size(), 7u);

  // The series starts with whichever scan the replay had come to.
  std::optional<std::size_t> start;
  for (std::size_t k = 0; k < lamp.size() && !start; ++k) {
    if (Holds(replayed[0], true, Played(lamp, k))) start = k;
  }
  ASSERT_TRUE(start) << "the first episode is none of the recorded scans";
  for (std::size_t j = 1; j < replayed.size(); ++j) {
    const std::size_t k = (*start + j) % lamp.size();
    EXPECT_TRUE(Holds(replayed[j], false, Played(lamp, k)))
        << "episode " << j + 1 << " is not recorded scan " << k + 1;
  }
}

// The program shows its own fixed start-up failure; the reason must reach
// whoever mistyped the path all the same.
TEST(ReplayRoundTrip, AFileThatCannotBePlayedEndsTheStartUpWithTheReasonOnStderr) {
  TempDir dir;
  std::filesystem::create_directories(dir / "config");
  const std::string missing = (dir / "missing.EP1").string();
  const Finished done = RecordSeries(dir, "run", 3, {"RAZEZI_SIM_REPLAY=" + missing});
  EXPECT_EQ(done.status, 1);
  EXPECT_NE(done.err.find("Hardware Interface Problem"), std::string::npos) << done.err;
  EXPECT_NE(done.err.find("RAZEZI_SIM_REPLAY: " + missing + ": No such file or directory\n"),
            std::string::npos)
      << done.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "run.EP1"));
}

}  // namespace
}  // namespace razezi::test
