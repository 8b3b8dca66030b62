// The recorder on a disk that fails under it, by the kind of failure and by
// where in the file it strikes: the records written before it stay exactly
// as they were, the file never keeps a piece of a record, and after Stop EP
// the last record lands on a record boundary. capture_test.cpp holds the
// boxes and counts of the same failure; this file holds the bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "../calibration/file_fixtures.h"
#include "../calibration/file_size_limit.h"
#include "datafiles/episodic_format.h"
#include "datafiles/series_description.h"
#include "fault_fixtures.h"
#include "platform/file_lock.h"
#include "platform/utf8_path.h"
#include "test_rig.h"

namespace razezi::test {
namespace {

using episodic::RecordBytes;

// The box of a failed write: the file and the system's reason.
bool IsSaveProblem(const std::string& text) {
  return text.starts_with("Episodic file save problem...\r");
}

enum class Kind {
  FileSizeLimit,  // RLIMIT_FSIZE, SIGXFSZ ignored: EFBIG, short writes to the byte
  FullDisk,       // a small tmpfs: ENOSPC, short writes to the page
  DeviceError,    // the write seam: part of the record lands, then EIO
};

const char* Name(Kind kind) {
  switch (kind) {
    case Kind::FileSizeLimit:
      return "file-size limit";
    case Kind::FullDisk:
      return "full tmpfs";
    case Kind::DeviceError:
      return "EIO";
  }
  return "?";
}

struct WriteFault {
  Kind kind;
  const char* where;
  // Bytes the record file can take: the limit, or the disk's room.
  std::uint64_t room;
};

// A tmpfs of this many pages holds the file up to room(pages) bytes, and
// beside it the description written before the first record. Spare pages
// beyond them are taken by a filler file, freed again before Stop EP: room
// for the last record (3 pages at most) and the description's new version,
// written beside the old one before it replaces it.
constexpr std::uint64_t Pages(std::uint64_t pages) { return pages * PageBytes; }
constexpr std::size_t DescriptionPages = 1;
constexpr std::size_t SparePages = 4;

const WriteFault Faults[] = {
    {Kind::FileSizeLimit, "on a record boundary", 2 * RecordBytes},
    {Kind::FileSizeLimit, "one byte into a record", 2 * RecordBytes + 1},
    {Kind::FileSizeLimit, "in the middle of a record", 2 * RecordBytes + RecordBytes / 2},
    {Kind::FileSizeLimit, "in the header record", 4000},
    // 2051 pages are exactly 1024 records: a page is 4096 bytes, a record
    // 4 x 2051.
    {Kind::FullDisk, "on a record boundary", Pages(2051)},
    // 1366 pages: 682 records and 8 bytes.
    {Kind::FullDisk, "8 bytes into a record", Pages(1366)},
    {Kind::FullDisk, "in the middle of a record", Pages(5)},
    {Kind::FullDisk, "in the header record", Pages(1)},
    {Kind::DeviceError, "on a record boundary", 2 * RecordBytes},
    {Kind::DeviceError, "one byte into a record", 2 * RecordBytes + 1},
    {Kind::DeviceError, "in the middle of a record", 2 * RecordBytes + RecordBytes / 2},
    {Kind::DeviceError, "in the header record", 4000},
};

void PrintTo(const WriteFault& fault, std::ostream* out) {
  *out << Name(fault.kind) << " " << fault.where;
}

Scan Filled(float value) {
  Scan scan{};
  for (int i = 0; i < PixelCount; ++i) scan[static_cast<std::size_t>(i)] = value + 0.25F * i;
  return scan;
}

// The program recording a continuous series into `path`, keeping the bytes
// of every record whose write returned whole, as the recorder handed them.
struct RecordingRig : TestRig {
  explicit RecordingRig(const std::filesystem::path& path) : path(path.string()) {
    unit.RecordWritten = [this](int, const RecordFile&) {
      std::string bytes(RecordBytes, '\0');
      episodic::EncodeRecord(unit.EpisodeRecord, reinterpret_cast<std::byte*>(bytes.data()));
      written += bytes;
    };
    form.DoActivate();
    platform.script(Answer::Type("1"));
    platform.script(Answer::Type("0"));
    platform.script(Answer::Type("10"));
    platform.script(Answer::Save(this->path));
    platform.script(Answer::Press(Button::Yes));
    form.SaveEP1Click();
  }

  void scan() {
    driver.queueScan(Filled(static_cast<float>(++scans)));
    platform.tick();
  }

  std::string bytes() const { return ReadBytes(PathFromUtf8(path)).value_or("missing"); }

  // Scans until a write fails, at the latest one past the records that fit.
  void scanIntoTheFault(std::uint64_t kept) {
    platform.script(Answer::Press(Button::Ok));  // the save problem
    while (!IsSaveProblem(platform.messageTexts().back()) &&
           static_cast<std::uint64_t>(scans) <= kept) {
      scan();
    }
  }

  std::string path;
  std::string written;
  int scans = 0;
};

// Sets the fault up for its lifetime, on the file it names.
class Fault {
public:
  explicit Fault(const WriteFault& fault, const TempDir& dir) : kind_(fault.kind) {
    switch (fault.kind) {
      case Kind::FileSizeLimit:
        path_ = dir / "limited.EP1";
        limit_ = std::make_unique<FileSizeLimit>(fault.room);
        break;
      case Kind::FullDisk:
        disk_ = std::make_unique<SmallFilesystem>(fault.room / PageBytes + DescriptionPages +
                                                  SparePages);
        path_ = *disk_ / "full.EP1";
        if (disk_->mounted()) {
          std::ofstream(*disk_ / "filler", std::ios::binary)
              << std::string(SparePages * PageBytes, 'f');
        }
        break;
      case Kind::DeviceError:
        path_ = dir / "failing.EP1";
        device_ = std::make_unique<InjectedWriteFault>(fault.room, EIO);
        break;
    }
  }

  // Empty when the fault can be made here; else why not.
  std::string unavailable() const {
    return disk_ && !disk_->mounted() ? "cannot mount a small tmpfs: " + disk_->error() : "";
  }
  const std::filesystem::path& path() const { return path_; }

  // Room again for one more record.
  void clear() {
    limit_.reset();
    device_.reset();
    if (disk_) std::filesystem::remove(*disk_ / "filler");
  }

private:
  Kind kind_;
  std::filesystem::path path_;
  std::unique_ptr<FileSizeLimit> limit_;
  std::unique_ptr<SmallFilesystem> disk_;
  std::unique_ptr<InjectedWriteFault> device_;
};

class RecorderWriteFault : public testing::TestWithParam<WriteFault> {};

TEST_P(RecorderWriteFault, KeepsEveryEarlierRecordByteForByteAndNoPiece) {
  const WriteFault& fault = GetParam();
  TempDir dir;
  Fault made(fault, dir);
  if (!made.unavailable().empty()) GTEST_SKIP() << made.unavailable();
  RecordingRig rig(made.path());
  ASSERT_TRUE(rig.unit.EpisodicActive);

  const std::uint64_t kept = fault.room / RecordBytes;
  rig.scanIntoTheFault(kept);
  ASSERT_TRUE(IsSaveProblem(rig.platform.messageTexts().back())) << "no write failed";
  EXPECT_EQ(static_cast<std::uint64_t>(rig.scans), kept + 1) << "the write that failed";
  ASSERT_EQ(rig.written.size(), kept * RecordBytes);
  const std::string after = rig.bytes();
  EXPECT_EQ(after.size(), kept * RecordBytes) << "whole records only";
  EXPECT_TRUE(after == rig.written) << "an earlier record changed";

  // Stalled: further scans write nothing, also once the disk has room.
  rig.scan();
  made.clear();
  rig.scan();
  EXPECT_TRUE(rig.bytes() == rig.written);

  rig.form.StopEP1Click();
  rig.platform.script(Answer::Press(Button::Ok));  // "Episode completed."
  rig.scan();
  const std::string last = rig.bytes();
  EXPECT_EQ(last.size(), (kept + 1) * RecordBytes) << "the last record on a record boundary";
  EXPECT_TRUE(last == rig.written) << "the last record as written";
  EXPECT_EQ(rig.platform.messageTexts().back(), "Episode completed.");
  EXPECT_FALSE(rig.unit.EpisodicActive);
}

// The records stalled between the failure and Stop EP are missing, so the
// description says the series failed, with the message shown, also when
// Stop EP's last record reaches the file and the series ends as completed.
TEST_P(RecorderWriteFault, FaultGuardALastRecordAfterTheFailureLeavesTheSeriesDescribedAsFailed) {
  const WriteFault& fault = GetParam();
  TempDir dir;
  Fault made(fault, dir);
  if (!made.unavailable().empty()) GTEST_SKIP() << made.unavailable();
  RecordingRig rig(made.path());
  const std::uint64_t kept = fault.room / RecordBytes;
  rig.scanIntoTheFault(kept);
  made.clear();
  rig.form.StopEP1Click();
  rig.platform.script(Answer::Press(Button::Ok));  // "Episode completed."
  rig.scan();
  ASSERT_EQ(rig.platform.messageTexts().back(), "Episode completed.");

  const DescriptionReading reading = ReadDescription(rig.path);
  ASSERT_EQ(reading.state, DescriptionReading::State::Read) << reading.problem;
  ASSERT_TRUE(reading.description.outcome) << reading.path;
  EXPECT_EQ(reading.description.outcome->ending, SeriesEnding::Failed);
  EXPECT_EQ(reading.description.outcome->failure,
            "Episodic file save problem...\n" + rig.path + ": " +
                (fault.kind == Kind::DeviceError ? "I/O error 5" : "Disk full"));
  EXPECT_EQ(reading.description.outcome->records, kept + 1);
}

// A disk that stays full must not keep the series, and the operator's boxes,
// going: after the failure Stop EP ends the series whether or not its last
// record reaches the file, and the failure is told once, with its reason.
TEST_P(RecorderWriteFault, NoEndlessRetryStopEndsTheSeriesWhenItsLastRecordFailsToo) {
  const WriteFault& fault = GetParam();
  TempDir dir;
  Fault made(fault, dir);
  if (!made.unavailable().empty()) GTEST_SKIP() << made.unavailable();
  RecordingRig rig(made.path());
  ASSERT_TRUE(rig.unit.EpisodicActive);

  rig.scanIntoTheFault(fault.room / RecordBytes);
  const std::string reason = fault.kind == Kind::DeviceError ? "I/O error 5" : "Disk full";
  EXPECT_EQ(rig.platform.messageTexts().back(),
            "Episodic file save problem...\r" + rig.path + ": " + reason);

  rig.form.StopEP1Click();
  rig.scan();
  EXPECT_FALSE(rig.unit.EpisodicActive);
  EXPECT_FALSE(rig.unit.EpisodeFiles[1].isOpen());
  EXPECT_FALSE(LockedElsewhere(rig.path)) << "the file is still held";
  EXPECT_EQ(rig.unit.platform.timer().interval(), 250);
  EXPECT_TRUE(rig.bytes() == rig.written) << "not the whole records written";

  // Stop EP again, menu or light bulb alike, and more scans: nothing more.
  rig.form.StopEP1Click();
  rig.scan();
  rig.scan();
  const std::vector<std::string> texts = rig.platform.messageTexts();
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(), IsSaveProblem), 1);
  EXPECT_TRUE(rig.bytes() == rig.written);
}

INSTANTIATE_TEST_SUITE_P(KindsAndPlaces, RecorderWriteFault, testing::ValuesIn(Faults),
                         [](const testing::TestParamInfo<WriteFault>& info) {
                           std::string name =
                               std::string(Name(info.param.kind)) + " " + info.param.where;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace razezi::test
