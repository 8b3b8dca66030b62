// A disk that fills under a series: POSIX only (RLIMIT_FSIZE).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../calibration/file_size_limit.h"
#include "capture_rig.h"

namespace razezi::test {
namespace {

using episodic::RecordBytes;
using ::testing::ElementsAre;

TEST(EpisodicCapture, AWriteCutShortLeavesWholeRecordsAndStallsTheSeriesUntilStop) {
  const struct {
    const char* name;
    rlim_t limit;
    std::size_t kept;  // whole records before the failing write
  } cases[] = {
      {"on a record boundary", 2 * RecordBytes, 2},
      {"one byte into a record", 2 * RecordBytes + 1, 2},
      {"in the middle of a record", 2 * RecordBytes + RecordBytes / 2, 2},
      {"in the header record", 4000, 0},
  };
  for (const auto& c : cases) {
    CaptureRig rig;
    const std::string path = rig.file("full.EP1");
    rig.start("5", path);
    rig.ok();
    {
      FileSizeLimit limit(c.limit);
      for (int i = 0; i < 5; ++i) rig.scan(static_cast<float>(i));
    }
    EXPECT_EQ(rig.bytes(path).size(), c.kept * RecordBytes) << c.name;
    EXPECT_THAT(rig.platform.messageTexts(),
                ElementsAre(ReadyText, "Episodic file save problem...\r" + path + ": Disk full"))
        << c.name;
    EXPECT_EQ(rig.unit.EpisodeCounter, c.kept + 1) << "failed writes count too";
    EXPECT_TRUE(rig.unit.EpisodicActive);
    EXPECT_FALSE(rig.unit.ScanBusy);

    rig.form.StopEP1Click();
    rig.ok();
    rig.scan(100);

    EXPECT_EQ(rig.bytes(path).size(), (c.kept + 1) * RecordBytes) << c.name;
    const Scan last = rig.record(path, c.kept);
    // The first record that reaches the file is the header, whatever failed.
    EXPECT_EQ(last[3], c.kept == 0 ? 1.0F : 103.0F) << c.name;
    EXPECT_EQ(rig.platform.messageTexts().back(), "Episode completed.") << c.name;
  }
}

// Someone away from the screen when the disk fills hears of it: the beep
// comes right before the box.
TEST(EpisodicCapture, AFailedWriteBeepsRightBeforeItsBox) {
  CaptureRig rig;
  const std::string path = rig.file("full.EP1");
  rig.start("5", path);
  rig.ok();
  {
    FileSizeLimit limit(RecordBytes + 1);
    for (int i = 0; i < 5; ++i) rig.scan(static_cast<float>(i));
  }

  const auto& journal = rig.journal.entries;
  const auto box = std::find_if(journal.begin(), journal.end(), [](const std::string& entry) {
    return entry.starts_with("messageBox(Error, \"Episodic file save problem...");
  });
  ASSERT_NE(box, journal.end());
  ASSERT_NE(box, journal.begin());
  EXPECT_EQ(*(box - 1), "beep()");
  EXPECT_EQ(rig.beeps(), 1);
}

}  // namespace
}  // namespace razezi::test
