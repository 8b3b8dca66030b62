// The settings file's permissions, owner and links, and a full disk: POSIX
// only (file modes, chown, RLIMIT_FSIZE).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "calibration/ini_file.h"
#include "file_fixtures.h"
#include "file_size_limit.h"
#include "platform/failure.h"
#include "temp_dir.h"

namespace razezi {
namespace {

using test::ExpectRefused;
using test::ReadBytes;
using test::WriteBytes;

TEST(WriteIniString, KeepsTheFilesPermissionsAndOwner) {
  test::TempDir dir;
  const auto file = dir / "RAZezi.ini";
  WriteBytes(file, "[Cal]\r\nc1=4\r\n");
  ASSERT_EQ(chmod(file.c_str(), 0604), 0);
  // Another owner where the process may give the file away (as root).
  if (geteuid() == 0) {
    ASSERT_EQ(chown(file.c_str(), 4321, 4322), 0);
  }
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);

  WriteIniString(file, "Cal", "c1", "5");

  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0604U);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(ReadBytes(file), "[Cal]\r\nc1=5\r\n");
}

// The program's own texts, as the snapshot and the record files give them,
// not the C library's ("Is a directory", "Permission denied").
TEST(ReadIniString, AnUnreadableFileGivesTheProgramsTextNotTheCLibrarys) {
  test::TempDir dir;
  const auto failureText = [](const std::filesystem::path& file) -> std::string {
    try {
      ReadIniString(file, "Cal", "c1", "d");
    } catch (const IoError& failure) {
      return failure.what();
    }
    return "read";
  };
  std::filesystem::create_directory(dir / "folder.ini");
  EXPECT_EQ(failureText(dir / "folder.ini"), "I/O error 21");
  // Root reads it all the same.
  if (geteuid() != 0) {
    WriteBytes(dir / "RAZezi.ini", "[Cal]\r\nc1=4\r\n");
    ASSERT_EQ(chmod((dir / "RAZezi.ini").c_str(), 0), 0);
    EXPECT_EQ(failureText(dir / "RAZezi.ini"), "File access denied");
  }
}

TEST(WriteIniString, WritesThroughALink) {
  test::TempDir dir;
  WriteBytes(dir / "real.ini", "[Cal]\r\nc1=4\r\n");
  std::filesystem::create_symlink("real.ini", dir / "RAZezi.ini");
  WriteIniString(dir / "RAZezi.ini", "Cal", "c1", "5");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "RAZezi.ini"));
  EXPECT_EQ(ReadBytes(dir / "real.ini"), "[Cal]\r\nc1=5\r\n");
}

TEST(WriteIniString, ReadOnlyFileIsRefusedAndLeftUnchangedEvenForRoot) {
  test::TempDir dir;
  const std::string before = "[Cal]\r\nc1=4\r\n";
  WriteBytes(dir / "RAZezi.ini", before);
  ASSERT_EQ(chmod((dir / "RAZezi.ini").c_str(), 0444), 0);
  ExpectRefused(dir / "RAZezi.ini");
  EXPECT_EQ(ReadBytes(dir / "RAZezi.ini"), before);
  struct stat st {};
  ASSERT_EQ(stat((dir / "RAZezi.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444U);
}

TEST(WriteIniString, FullDiskLeavesTheFileWholeAndNoTemporaryFile) {
  test::TempDir dir;
  const std::string before = "; comment\r\n[Cal]\r\nc1=4\r\n";
  WriteBytes(dir / "RAZezi.ini", before);
  {
    test::FileSizeLimit limit(before.size());
    ExpectRefused(dir / "RAZezi.ini");
  }
  EXPECT_EQ(ReadBytes(dir / "RAZezi.ini"), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace razezi
