/*
 * Windows-only checks that file failures carry the system's error code as a fixed text, and that
 * paths outside ASCII work. SystemIoError maps a code to its text. FailureText drives
 * OutputFile::Create and turns a thrown IoError into that text. The tests provoke each code with a
 * read-only file, a folder, a missing folder, a missing record file and a handle held elsewhere.
 * The last test round-trips a record file and a settings file under folder names built from UTF-8.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include "calibration/ini_file.h"
#include "core/record_file.h"
#include "datafiles/record_reader.h"
#include "platform/failure.h"
#include "platform/io_error.h"
#include "platform/output_file.h"
#include "platform/utf8_path.h"
#include "temp_dir.h"

namespace razezi {
namespace {

namespace fs = std::filesystem;

// Returns the message of the IoError that Create throws, or "created" when nothing is thrown, so a
// test compares plain strings.
std::string FailureText(const std::string& path) {
  try {
    OutputFile::Create(path);
  } catch (const IoError& e) {
    return e.what();
  }
  return "created";
}

TEST(WindowsIoError, TheRuntimesTextForTheSystemsCode) {
  struct Case {
    int code;
    const char* text;
  };
  // Codes 39 and 112 share one text. Code 32 has no text of its own, so its text falls back to the
  // number.
  for (const Case& c : {Case{2, "File not found"}, Case{3, "Invalid filename"},
                        Case{4, "Too many open files"}, Case{5, "File access denied"},
                        Case{32, "I/O error 32"}, Case{39, "Disk full"}, Case{112, "Disk full"}}) {
    EXPECT_STREQ(SystemIoError(c.code).what(), c.text) << c.code;
  }
}

TEST(WindowsSystemFile, FailuresCarryTheSystemsCode) {
  test::TempDir dir;
  const std::string readOnly = Utf8FromPath(dir / "spectrum.dat");
  OutputFile::Create(readOnly).close();
  // The file is made read-only only after it exists, and the attribute is cleared again at the end
  // of the test.
  ASSERT_TRUE(::SetFileAttributesW((dir / "spectrum.dat").c_str(), FILE_ATTRIBUTE_READONLY));

  // Here the missing folder fails, not the file, and it gives the text that code 3 has in the
  // table above.
  EXPECT_EQ(FailureText(Utf8FromPath(dir / "missing" / "spectrum.dat")), "Invalid filename");
  EXPECT_EQ(FailureText(readOnly), "File access denied");
  // Creating a file at a folder's own path is refused as access denied.
  EXPECT_EQ(FailureText(Utf8FromPath(dir.path())), "File access denied");
  try {
    RecordReader::Open(Utf8FromPath(dir / "absent.EP1"));
    ADD_FAILURE() << "opened";
  } catch (const IoError& e) {
    EXPECT_STREQ(e.what(), "File not found");
  }
  ::SetFileAttributesW((dir / "spectrum.dat").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Another program holding the file open without sharing its writes: the
// system's sharing violation, with its number.
TEST(WindowsSystemFile, AFileHeldOpenElsewhereGivesIoError32) {
  test::TempDir dir;
  const fs::path file = dir / "spectrum.dat";
  // The handle shares only reads, so the helper's open for writing meets the sharing violation.
  const HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(FailureText(Utf8FromPath(file)), "I/O error 32");
  ::CloseHandle(held);
}

// A user's folder with letters outside ASCII, for the record files and the
// settings file alike.
TEST(WindowsSystemFile, PathsOutsideAsciiWork) {
  test::TempDir dir;
  const fs::path folder = dir / PathFromUtf8("Zo\xC3\xAB") / PathFromUtf8("Messdaten \xCE\xBB");
  fs::create_directories(folder);
  const std::string record = Utf8FromPath(folder / "run.EP1");

  RecordFile written = RecordFile::CreateNew(record);
  Scan scan{};
  scan[0] = 1.5f;
  ASSERT_EQ(written.append(scan), 0);
  ASSERT_EQ(written.append(scan), 0);
  written.syncAndClose();

  const RecordReader reader = RecordReader::Open(record);
  EXPECT_EQ(reader.records(), 2U);
  Scan read{};
  ASSERT_TRUE(reader.readRecord(1, read));
  EXPECT_EQ(read[0], 1.5f);

  const fs::path settings = folder / "RaZezi" / "RAZezi.ini";
  WriteIniString(settings, "Cal", "c1", "2,5");
  EXPECT_EQ(ReadIniString(settings, "Cal", "c1", ""), "2,5");

  // The read-only attribute holds against the replacement too.
  ASSERT_TRUE(::SetFileAttributesW(settings.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_THROW(WriteIniString(settings, "Cal", "c1", "3"), Failure);
  EXPECT_EQ(ReadIniString(settings, "Cal", "c1", ""), "2,5");
  ::SetFileAttributesW(settings.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace razezi
