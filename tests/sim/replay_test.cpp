#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/utf8_path.h"
#include "recording.h"
#include "virtual_instrument_fixture.h"

namespace razezi::sim_test {
namespace {

// A recording in a file of this test's own, played back by the instrument.
class ReplayTest : public VirtualInstrumentTest {
protected:
  void SetUp() override {
    VirtualInstrumentTest::SetUp();
    path_ = TempPath(".EP1");
  }
  void TearDown() override {
    VirtualInstrumentTest::TearDown();
    std::remove(path_.c_str());
  }

  void Record(int records, const std::string& extra = "") {
    WriteFile(path_, RecordingBytes(records, extra));
    Set("RAZEZI_SIM_REPLAY", path_);
  }

  // The record numbers of the next scripted scans, or -1 for a scan that is
  // no record of the file.
  static std::vector<int> NextScans(int count, int records) {
    std::vector<int> found;
    for (int i = 0; i < count; ++i) {
      const float* data = nullptr;
      EXPECT_EQ(DriverReadScan(1, &data), 0);
      if (data == nullptr) return found;
      found.push_back(RecordNumberOf(data, records));
    }
    return found;
  }

  static int RecordNumberOf(const float* data, int records) {
    const ScanBits bits = BitsOf(data);
    for (int k = 0; k < records; ++k) {
      if (bits == ReplayedScanOf(k)) return k;
    }
    return -1;
  }

  std::string path_;
};

TEST_F(ReplayTest, PlaysTheRecordedScansBitForBitInOrderAndLoops) {
  const struct {
    int records;
    std::string extra;
    std::vector<int> played;
  } cases[] = {
      {1, "", {0, 0, 0}},
      {3, "", {0, 1, 2, 0, 1, 2, 0}},
      // a write cut short leaves a piece of a record: no scan
      {2, std::string(100, '\x7f'), {0, 1, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.records) + " records, " + std::to_string(c.extra.size()) +
                 " bytes more");
    Record(c.records, c.extra);
    OpenForScans(100, static_cast<int>(c.played.size()));
    EXPECT_EQ(NextScans(static_cast<int>(c.played.size()), c.records), c.played);
  }
}

TEST_F(ReplayTest, ReopeningStartsAtTheFirstRecord) {
  Record(3);
  OpenForScans(100, 2);
  EXPECT_EQ(NextScans(2, 3), (std::vector<int>{0, 1}));
  OpenForScans(100, 2);
  EXPECT_EQ(NextScans(2, 3), (std::vector<int>{0, 1}));
}

// A series still being recorded into the file replays as it stood at the
// open; the next open takes the records added since.
TEST_F(ReplayTest, PlaysTheRecordsTheFileHeldAtTheOpen) {
  Record(2);
  OpenForScans(100, 5);
  WriteFile(path_, RecordingBytes(3));
  EXPECT_EQ(NextScans(5, 3), (std::vector<int>{0, 1, 0, 1, 0}));
  OpenForScans(100, 4);
  EXPECT_EQ(NextScans(4, 3), (std::vector<int>{0, 1, 2, 0}));
}

TEST_F(ReplayTest, AFileCutShortWhilePlayingFailsTheReadAndKeepsTheLastScan) {
  Record(3);
  OpenForScans(100, 2);
  const float* data = nullptr;
  ASSERT_EQ(DriverReadScan(1, &data), 0);
  ASSERT_EQ(truncate(path_.c_str(), 8204), 0);
  const float* kept = data;
  const std::string failure = FailureOf([&] { return DriverReadScan(1, &data); });
  EXPECT_NE(failure.find("RAZEZI_SIM_REPLAY: " + path_), std::string::npos) << failure;
  EXPECT_EQ(data, kept);
  EXPECT_EQ(BitsOf(kept), ReplayedScanOf(0));
}

// The statuses script the answers; each complete one delivers the next
// record, and one without an array uses its record up all the same.
TEST_F(ReplayTest, StatusScriptAnswersOverTheRecording) {
  Record(3);
  Set("RAZEZI_SIM_STATUSES", "1,0,2,null,5,-1");
  ASSERT_EQ(DriverOpen(), 0);
  ASSERT_EQ(DriverSetScanTime(60000), 0);
  const struct {
    int status;
    int record;  // -1: no array
  } expected[] = {{1, -1}, {0, 0}, {2, -1}, {0, -1}, {5, -1}, {-1, 2}, {1, -1}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE("call " + std::to_string(i + 1));
    const float* data = nullptr;
    EXPECT_EQ(DriverReadScan(1, &data), expected[i].status);
    if (expected[i].record < 0) {
      EXPECT_EQ(data, nullptr);
    } else {
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(RecordNumberOf(data, 3), expected[i].record);
    }
  }
}

// The program shows its start-up failure with the reason; nothing may crash
// and the instrument stays closed. (A named pipe: replay_named_pipe_test.cpp.)
TEST_F(ReplayTest, AFileThatCannotBePlayedFailsTheOpen) {
  std::string slot2NotZero = RecordingBytes(2);
  slot2NotZero[4 * 2] = '\x01';
  std::string slot3Zero = RecordingBytes(1);
  slot3Zero.replace(4 * 3, 4, std::string(4, '\0'));
  enum Kind { kNothing, kFile, kFolder };
  const struct {
    const char* what;
    Kind kind;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"missing", kNothing, "", "No such file or directory"},
      {"a folder", kFolder, "", "not a regular file"},
      {"empty", kFile, "", "no whole record"},
      {"one byte short of a record", kFile, RecordingBytes(1).substr(0, 8203), "no whole record"},
      {"text", kFile, std::string(9000, 'x'), "not an episodic record file"},
      {"slot 2 of the header not 0", kFile, slot2NotZero, "not an episodic record file"},
      {"slot 3 of the header not 1", kFile, slot3Zero, "not an episodic record file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.kind == kFile) WriteFile(path_, c.bytes);
    if (c.kind == kFolder) {
      ASSERT_TRUE(std::filesystem::create_directory(PathFromUtf8(path_)));
    }
    Set("RAZEZI_SIM_REPLAY", path_);
    const std::string message = FailureOf([] { return DriverOpen(); });
    EXPECT_EQ(message.rfind("RAZEZI_SIM_REPLAY: " + path_ + ": ", 0), 0u) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    const float* data = nullptr;
    EXPECT_EQ(DriverReadScan(1, &data), 3) << "closed";
    std::filesystem::remove(PathFromUtf8(path_));  // std::remove leaves a folder on Windows
  }
}

}  // namespace
}  // namespace razezi::sim_test
