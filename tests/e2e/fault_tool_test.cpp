// razezi-ep convert and info given files that are not recordings, headers
// that claim more than any series holds, a named pipe, and a disk that fails
// under the table: each ends with its status and one line of complaint, or
// with the table of the line-by-line passes, and never changes the file it
// reads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../datafiles/conversion_fixtures.h"
#include "../datafiles/fault_fixtures.h"
#include "platform/utf8_path.h"
#include "temp_dir.h"
#include "tool_process.h"

namespace razezi::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// Generous for a loaded machine and a sanitizer build.
constexpr auto EndBound = 60s;

Finished RunTool(const std::filesystem::path& dir, std::vector<std::string> arguments,
                 std::optional<std::uint64_t> fileSizeLimit = {}) {
  return RunToEnd(dir, ToolOptions{std::move(arguments), {}, fileSizeLimit, false}, EndBound);
}

std::size_t LineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string Recording(float count, int records = 3) {
  std::vector<Scan> scans = {HeaderRecord(count)};
  for (int i = 1; i < records; ++i) scans.push_back(DataRecord(i, 1000.0F * i));
  return FileBytes(scans);
}

// Three records whose last time stamp is `ms`.
std::string LastTimeStamp(float ms) {
  return FileBytes({HeaderRecord(3), DataRecord(1, 1000.0F), DataRecord(2, ms)});
}

std::string RandomBytes(std::size_t size) {
  std::mt19937 random(8204);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

constexpr const char* NotARecording =
    "run.EP1: not an episodic record file: slots 0, 2 and 3 of its first record hold ";

struct BadFile {
  const char* name;
  std::string bytes;
  // convert: its status, and its complaint or the columns of its table.
  int convertStatus;
  const char* complaint;
  std::int32_t columns;
  // info: its status, and a line its description must hold.
  int infoStatus;
  const char* described;
};

void PrintTo(const BadFile& file, std::ostream* out) { *out << file.name; }

class ToolOnABadFile : public testing::TestWithParam<BadFile> {};

TEST_P(ToolOnABadFile, EndsWithItsStatusAndLeavesTheFileAlone) {
  const BadFile& c = GetParam();
  TempDir dir;
  WriteFile(dir / "run.EP1", c.bytes);

  const Finished info = RunTool(dir.path(), {"info", "run.EP1"});
  EXPECT_EQ(info.status, c.infoStatus) << info.err;
  if (c.infoStatus == 0) {
    EXPECT_THAT(info.out, HasSubstr(c.described));
    EXPECT_EQ(info.err, "");
  } else {
    EXPECT_THAT(info.err, HasSubstr(c.described));
    EXPECT_EQ(LineCount(info.err), 1u) << info.err;
  }

  const Finished convert = RunTool(dir.path(), {"convert", "run.EP1"});
  EXPECT_EQ(convert.status, c.convertStatus) << convert.err;
  if (c.convertStatus == 0) {
    EXPECT_EQ(convert.out, "Spectral episodes = " + std::to_string(c.columns) + "\n");
    EXPECT_TRUE(ReadFile(dir / "run.EP1x") ==
                ReferencePasses(c.bytes, 0, c.columns, DefaultCoefficients(), '.'));
  } else {
    EXPECT_THAT(convert.err, HasSubstr(c.complaint));
    EXPECT_EQ(LineCount(convert.err), 1u) << convert.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "run.EP1x"));
  }
  EXPECT_TRUE(ReadFile(dir / "run.EP1") == c.bytes) << "the record file changed";
}

INSTANTIATE_TEST_SUITE_P(
    Files, ToolOnABadFile,
    testing::Values(BadFile{"Empty", "", 1, "not an episodic record file: 0 bytes", 0, 1,
                            "not an episodic record file: 0 bytes"},
                    // No header record: both say so plainly rather than describe it.
                    BadFile{"AllBitsSet", std::string(3 * RecordSize + 77, '\xFF'), 1,
                            NotARecording, 0, 1, NotARecording},
                    BadFile{"RandomBytes", RandomBytes(3 * RecordSize + 500), 1, NotARecording, 0,
                            1, NotARecording},
                    // A table picked instead of its recording.
                    BadFile{"ItsOwnTable",
                            ReferencePasses(Recording(3), 0, 3, DefaultCoefficients(), '.'), 1,
                            NotARecording, 0, 1, NotARecording},
                    // 3e9 is negative in 32 bits: nothing is taken over.
                    BadFile{"CountNegativeIn32Bits", Recording(3e9F), 0, "", 0, 0,
                            "  episodes requested:  none (3000000000)"},
                    // 2^32 + 512 is 512 in 32 bits: every record present is.
                    BadFile{"CountBeyond32Bits", Recording(4294967808.0F), 0, "", 3, 0,
                            "  records:             3 records of 512: stopped early"},
                    // No time stamp of a day: before the fix the huge one was undefined
                    // behaviour in info (found by the record_reader fuzz target).
                    BadFile{"TimeStampHuge", LastTimeStamp(1e30F), 0, "", 3, 0,
                            "  first to last:       unknown (1e+30)"},
                    BadFile{"TimeStampPastADay", LastTimeStamp(86'400'008.0F), 0, "", 3, 0,
                            "  first to last:       unknown (86400008)"},
                    BadFile{"CountInfinite", Recording(INFINITY), 0, "", 0, 0,
                            "  episodes requested:  none (inf)"}),
    [](const testing::TestParamInfo<BadFile>& info) { return info.param.name; });

// A named pipe holds no records; neither command waits for a writer.
TEST(ToolOnANamedPipe, TakesItForAFileWithoutRecords) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.EP1").c_str(), 0644), 0);
  for (const char* command : {"info", "convert"}) {
    const Finished done = RunTool(dir.path(), {command, "pipe.EP1"});
    EXPECT_EQ(done.status, 1) << command;
    EXPECT_THAT(done.err, HasSubstr("pipe.EP1: not an episodic record file: 0 bytes")) << command;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "pipe.EP1x"));
}

// The disk under the table fails: the failure is named with the table, the
// status is 1, and what reached the disk is the start of the table.
class ToolOnAFailingDisk : public testing::TestWithParam<bool> {};

TEST_P(ToolOnAFailingDisk, NamesTheTableAndKeepsItsStart) {
  const bool tmpfs = GetParam();
  const std::string recording = Recording(3);
  const std::string whole = ReferencePasses(recording, 0, 3, DefaultCoefficients(), '.');
  TempDir dir;
  // 9 pages: 7 for the recording, 2 for the table.
  std::optional<SmallFilesystem> disk;
  std::filesystem::path folder = dir.path();
  if (tmpfs) {
    disk.emplace(9);
    if (!disk->mounted()) GTEST_SKIP() << "cannot mount a small tmpfs: " << disk->error();
    folder = disk->path();
  }
  const std::filesystem::path file = folder / "run.EP1";
  WriteFile(file, recording);

  const Finished done = RunTool(dir.path(), {"convert", file.string()},
                                tmpfs ? std::nullopt : std::optional<std::uint64_t>(5000));

  EXPECT_EQ(done.status, 1);
  EXPECT_THAT(done.err, HasSubstr(file.string() + "x: Disk full"));
  EXPECT_EQ(done.out, "");
  const std::string table = ReadFile(PathFromUtf8(file.string() + "x")).value_or("");
  EXPECT_GT(table.size(), 0u);
  EXPECT_LT(table.size(), whole.size());
  EXPECT_TRUE(table == whole.substr(0, table.size())) << "not the start of the table";
  EXPECT_TRUE(ReadFile(file) == recording);
}

INSTANTIATE_TEST_SUITE_P(Disks, ToolOnAFailingDisk, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "FullTmpfs" : "FileSizeLimit";
                         });

}  // namespace
}  // namespace razezi::test
