// A disk that fills while the calibration is saved: POSIX only
// (RLIMIT_FSIZE).
#include <gtest/gtest.h>

#include "calibration/calibration_store.h"
#include "default_calibration.h"
#include "file_fixtures.h"
#include "file_size_limit.h"
#include "platform/failure.h"
#include "temp_dir.h"

namespace razezi {
namespace {

using test::Defaults;
using test::ReadBytes;

TEST(CalibrationFileOnAFullDisk, RefusedWriteKeepsTheKeysWrittenBefore) {
  test::TempDir dir;
  const auto file = dir / "RAZezi.ini";
  // Room for "[Cal]", c1 and c2 (45 bytes) but not c3.
  test::FileSizeLimit limit(50);
  try {
    SaveCalibration(Defaults(), file);
    ADD_FAILURE() << "saved";
  } catch (const Failure& e) {
    EXPECT_STREQ(e.what(), "Unable to write to RAZezi.ini");
  }
  EXPECT_EQ(ReadBytes(file), "[Cal]\r\nc1=0.345360010862\r\nc2=0.000032000000\r\n");
}

}  // namespace
}  // namespace razezi
