#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "../calibration/file_fixtures.h"
#include "platform/output_file.h"
#include "platform/utf8_path.h"
#include "temp_dir.h"

namespace razezi::test {
namespace {

namespace fs = std::filesystem;

// A record file's lock, in a folder outside ASCII as a user's profile may
// be: every open of the lock is one of its own, so two in this process
// conflict as two processes do.
class FileLockTest : public testing::Test {
protected:
  TempDir dir;
  fs::path folder = dir / PathFromUtf8("Zo\xC3\xAB");
  fs::path file = folder / "run.EP1";
  std::string path = Utf8FromPath(file);

  void SetUp() override { fs::create_directories(folder); }
};

TEST_F(FileLockTest, OneHolderAtATimeUntilReleased) {
  EXPECT_FALSE(LockedElsewhere(path)) << "a missing file is nobody's";
  EXPECT_FALSE(fs::exists(file)) << "looking made the file";

  std::optional<FileLock> first = FileLock::TryTake(path);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->held());
  EXPECT_EQ(ReadBytes(file), "") << "taken on a missing file, which is created empty";
  EXPECT_TRUE(LockedElsewhere(path));
  EXPECT_FALSE(FileLock::TryTake(path)) << "a second open took a held lock";

  FileLock moved = std::move(*first);
  EXPECT_FALSE(first->held());
  EXPECT_TRUE(moved.held());
  EXPECT_TRUE(LockedElsewhere(path)) << "dropped by a move";

  moved.release();
  EXPECT_FALSE(moved.held());
  EXPECT_FALSE(LockedElsewhere(path));
  EXPECT_TRUE(FileLock::TryTake(path)) << "still held once released";
}

// Windows's locks bar the bytes they cover to every other handle, the
// locking process's own writer included: a lock over the data would stop
// the very recording it protects, and every reader of it.
TEST_F(FileLockTest, LockedFileStillWrittenAndReadThroughOtherOpens) {
  WriteBytes(file, "earlier");
  const std::optional<FileLock> lock = FileLock::TryTake(path);
  ASSERT_TRUE(lock);
  EXPECT_EQ(ReadBytes(file), "earlier") << "taking the lock changed the file";

  OutputFile writer = OutputFile::Create(path);
  writer.writeAll("records", 7);
  writer.sync();
  writer.close();
  EXPECT_EQ(ReadBytes(file), "records");
  EXPECT_TRUE(LockedElsewhere(path));
}

}  // namespace
}  // namespace razezi::test
