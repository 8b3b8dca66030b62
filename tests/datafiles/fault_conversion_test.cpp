// Convert EP given files that are not recordings, headers that claim more
// than any series holds, and a disk that fails under the table: the command
// either converts what the file holds or takes one of its failure paths, and
// never writes a table that differs from the line-by-line passes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../calibration/file_fixtures.h"
#include "../calibration/file_size_limit.h"
#include "conversion_fixtures.h"
#include "fault_fixtures.h"
#include "platform/utf8_path.h"
#include "test_rig.h"

namespace razezi::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

const std::vector<Scan> Example = [] {
  std::vector<Scan> records = {HeaderRecord(3), DataRecord(1, 1100), DataRecord(2, 2200)};
  records[1][1] = 812;
  records[2][1] = 820;
  return records;
}();

// The running program, a file in `folder` chosen in Convert EP's dialog.
class ConvertFault : public testing::Test {
protected:
  void SetUp() override { rig.form.DoActivate(); }

  // Picks `file`, skips nothing, and answers every box that follows with OK.
  void convert(const std::string& file, int boxes) {
    rig.platform.script(Answer::Open(file));
    rig.platform.script(Answer::Type("0"));
    for (int i = 0; i < boxes; ++i) rig.platform.script(Answer::Press(Button::Ok));
    rig.form.Co1Click();
  }
  std::vector<std::string> messages() const { return rig.platform.messageTexts(); }
  bool instrumentShutDown() const { return rig.driver.calls().back() == "DriverClose()"; }

  TestRig rig;
};

// Files that hold no recording: their header's coefficients cannot give
// wavelengths, so the command warns, writes nothing and puts the start-up
// coefficients back.
struct NotARecording {
  const char* name;
  std::string bytes;
};

class ConvertNotARecording : public ConvertFault,
                             public testing::WithParamInterface<NotARecording> {};

TEST_P(ConvertNotARecording, WarnsAndTakesTheFailurePath) {
  const std::string file = (rig.dir / "run.EP1").string();
  WriteFile(PathFromUtf8(file), GetParam().bytes);
  rig.unit.cal.CalC3[1] = 999;  // as the calibration dialog may have left it

  convert(file, 3);

  EXPECT_THAT(messages(), ElementsAre(testing::StartsWith("c1="), "Spectro coefficient failure",
                                      "Episodic file problem: " + file));
  EXPECT_EQ(ReadFile(PathFromUtf8(file + "x")), "");
  EXPECT_EQ(rig.unit.cal.CalC3[1], 999.0F) << "the calibration in force stays";
  EXPECT_FALSE(instrumentShutDown());
}

INSTANTIATE_TEST_SUITE_P(
    Files, ConvertNotARecording,
    testing::Values(
        // Every single a NaN.
        NotARecording{"AllBitsSet", std::string(3 * RecordSize + 77, '\xFF')},
        // c1 and c2 zero.
        NotARecording{"AllZero", std::string(3 * RecordSize, '\0')},
        // A converted table picked instead of its recording (run.EP1x shows
        // under the dialog's *.EP* too): c3 reads as 1e-8.
        NotARecording{"ItsOwnTable",
                      ReferencePasses(FileBytes(Example), 0, 3, DefaultCoefficients(), '.')}),
    [](const testing::TestParamInfo<NotARecording>& info) { return info.param.name; });

// Header counts far beyond the records present, as a damaged header or a
// file of another program gives them: only the low 32 bits of the rounded
// count matter, a negative count takes over nothing, and no count makes the
// command read past the records the file holds.
struct HugeCount {
  const char* name;
  float slot;
  std::uint64_t columns;
};

class ConvertHugeCount : public ConvertFault, public testing::WithParamInterface<HugeCount> {};

TEST_P(ConvertHugeCount, TakesOverAtMostTheRecordsPresent) {
  std::vector<Scan> records = Example;
  records[0][episodic::EpisodeTotalSlot] = GetParam().slot;
  const std::string bytes = FileBytes(records, "torn");
  const std::string file = (rig.dir / "huge.EP1").string();
  WriteFile(PathFromUtf8(file), bytes);

  convert(file, 2);

  EXPECT_EQ(messages().back(), "Spectral episodes = " + std::to_string(GetParam().columns));
  const std::optional<std::string> table = ReadFile(PathFromUtf8(file + "x"));
  ASSERT_TRUE(table.has_value());
  // The passes with the count that the table's columns stand for.
  EXPECT_TRUE(*table == ReferencePasses(bytes, 0, static_cast<std::int32_t>(GetParam().columns),
                                        DefaultCoefficients(), '.'));
  EXPECT_EQ(Lines(*table).size(), static_cast<std::size_t>(PixelCount));
}

INSTANTIATE_TEST_SUITE_P(Counts, ConvertHugeCount,
                         testing::Values(HugeCount{"LargestBelow2To31", 2147483520.0F, 3},
                                         // 2^31 is -2^31 in 32 bits.
                                         HugeCount{"TwoTo31", 2147483648.0F, 0},
                                         // 3e9 is negative in 32 bits.
                                         HugeCount{"ThreeBillion", 3e9F, 0},
                                         // 2^32 + 512 is 512 in 32 bits.
                                         HugeCount{"TwoTo32Plus512", 4294967808.0F, 3},
                                         // A multiple of 2^76: nothing in the low 32 bits.
                                         HugeCount{"TenTo30", 1e30F, 0},
                                         HugeCount{"LargestSingle", 3.4028235e38F, 0}),
                         [](const testing::TestParamInfo<HugeCount>& info) {
                           return info.param.name;
                         });

// A record file given as a folder of that name: the open fails, which is an
// input/output error of the command and ends the program.
TEST_F(ConvertFault, FolderNamedAsARecordFileEndsTheProgram) {
  const std::string file = (rig.dir / "folder.EP1").string();
  std::filesystem::create_directory(PathFromUtf8(file));

  convert(file, 1);

  EXPECT_THAT(messages(), ElementsAre("I/O error 21."));
  EXPECT_TRUE(instrumentShutDown());
  EXPECT_EQ(rig.platform.closeRequests(), 1);
}

// A named pipe picked as the record file holds no records, as an empty file
// holds none: the command must not sit waiting for something to write into
// the pipe. Should it wait, a watchdog opens the pipe for writing after a
// while, which lets it go on and fails the test.
TEST_F(ConvertFault, NamedPipeIsAFileWithoutRecordsAndNoWait) {
  const std::string file = (rig.dir / "pipe.EP1").string();
  ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
  std::mutex mutex;
  std::condition_variable finished;
  bool converted = false, waited = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (finished.wait_for(lock, 5s, [&] { return converted; })) return;
    waited = true;
    lock.unlock();
    const int writer = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
  });

  convert(file, 1);
  {
    const std::lock_guard lock(mutex);
    converted = true;
  }
  finished.notify_all();
  watchdog.join();

  EXPECT_FALSE(waited) << "Convert EP waited for a writer on the pipe";
  EXPECT_THAT(messages(), ElementsAre("Episodic file problem: " + file));
  EXPECT_EQ(ReadFile(PathFromUtf8(file + "x")), "");
  EXPECT_FALSE(instrumentShutDown());
}

// The disk under the table fails while it is written: the error ends the
// program, and the part of the table that reached the disk is the start of
// the table, exactly.
enum class TableFault { FileSizeLimit, FullDisk, DeviceError };

struct TableFaultCase {
  TableFault kind;
  const char* name;
  const char* message;
};

class ConvertTableFault : public ConvertFault,
                          public testing::WithParamInterface<TableFaultCase> {};

TEST_P(ConvertTableFault, EndsTheProgramKeepingTheStartOfTheTable) {
  constexpr std::uint64_t TableRoom = 5000;
  const std::string recording = FileBytes(Example);
  std::unique_ptr<SmallFilesystem> disk;
  std::filesystem::path folder = rig.dir.path();
  if (GetParam().kind == TableFault::FullDisk) {
    // The recording takes 7 pages; 2 are left for the table.
    disk = std::make_unique<SmallFilesystem>(9);
    if (!disk->mounted()) GTEST_SKIP() << "cannot mount a small tmpfs: " << disk->error();
    folder = disk->path();
  }
  const std::string file = (folder / "run.EP1").string();
  WriteFile(PathFromUtf8(file), recording);
  std::unique_ptr<FileSizeLimit> limit;
  std::unique_ptr<InjectedWriteFault> device;
  if (GetParam().kind == TableFault::FileSizeLimit) {
    limit = std::make_unique<FileSizeLimit>(TableRoom);
  }
  if (GetParam().kind == TableFault::DeviceError) {
    device = std::make_unique<InjectedWriteFault>(TableRoom, EIO);
  }

  convert(file, 2);
  limit.reset();
  device.reset();

  EXPECT_EQ(messages().back(), GetParam().message);
  EXPECT_TRUE(instrumentShutDown());
  EXPECT_EQ(rig.platform.closeRequests(), 1);
  const std::string table = ReadFile(PathFromUtf8(file + "x")).value_or("missing");
  const std::string whole = ReferencePasses(recording, 0, 3, DefaultCoefficients(), '.');
  EXPECT_GT(table.size(), 0u);
  EXPECT_LT(table.size(), whole.size());
  EXPECT_TRUE(table == whole.substr(0, table.size())) << "not the start of the table";
  EXPECT_EQ(ReadFile(PathFromUtf8(file)), recording) << "the recording is only read";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ConvertTableFault,
    testing::Values(TableFaultCase{TableFault::FileSizeLimit, "FileSizeLimit", "Disk full."},
                    TableFaultCase{TableFault::FullDisk, "FullTmpfs", "Disk full."},
                    TableFaultCase{TableFault::DeviceError, "EIO", "I/O error 5."}),
    [](const testing::TestParamInfo<TableFaultCase>& info) { return info.param.name; });

}  // namespace
}  // namespace razezi::test
