#include "platform/folder_creation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../calibration/file_fixtures.h"
#include "platform/failure.h"
#include "platform/io_error.h"
#include "platform/output_file.h"
#include "platform/utf8_path.h"
#include "temp_dir.h"

namespace razezi::test {
namespace {

namespace fs = std::filesystem;

std::string CreationFailure(const fs::path& folder) {
  try {
    CreateFolders(folder);
  } catch (const IoError& failure) {
    return failure.what();
  }
  return "created";
}

std::string OpenFailure(const fs::path& file) {
  try {
    OutputFile::Create(Utf8FromPath(file));
  } catch (const IoError& failure) {
    return failure.what();
  }
  return "created";
}

TEST(CreateFolders, MakesEveryMissingFolderAndKeepsAnExistingOne) {
  TempDir dir;
  const fs::path folder = dir / PathFromUtf8("Zo\xC3\xAB") / "RaZezi" / "Virtual instrument";
  CreateFolders(folder);
  EXPECT_TRUE(fs::is_directory(folder));

  WriteBytes(folder / "RAZezi.ini", "kept");
  CreateFolders(folder);
  CreateFolders(folder.parent_path());
  EXPECT_EQ(ReadBytes(folder / "RAZezi.ini"), "kept");
}

// The failure is the system's own error in the program's text. It was the
// C library's errno read as a Windows code ("I/O error 20" for a file in the
// way on Windows): it must read as opening a file there reads.
TEST(CreateFolders, NoErrnoInWindowsTextsAFileInTheWayFailsAsOpeningThroughItDoes) {
  TempDir dir;
  WriteBytes(dir / "RaZezi", "a file");
  const std::string expected = OpenFailure(dir / "RaZezi" / "RAZezi.lock");
  EXPECT_NE(expected, "created");
  EXPECT_EQ(CreationFailure(dir / "RaZezi"), expected);
  EXPECT_EQ(CreationFailure(dir / "RaZezi" / "Virtual instrument"), expected);
  EXPECT_EQ(ReadBytes(dir / "RaZezi"), "a file");
}

// A record cut short is told by the system's error for a full device, and
// that reads "Disk full" on every system (it read "I/O error 112" on
// Windows).
TEST(SystemIoError, AShortWriteReadsDiskFullOnEverySystem) {
  EXPECT_STREQ(SystemIoError(DiskFullSystemError()).what(), "Disk full");
}

}  // namespace
}  // namespace razezi::test
