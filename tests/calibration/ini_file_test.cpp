/*
 * Pins the ini dialect of ReadIniString, WriteIniString and UpdateIniString on files in a
 * temporary folder. Reading matches section and key without regard to case, trims blanks and takes
 * the first matching key. It falls back to the given default when the file, section or key is
 * absent. Writing changes only the key's line or adds one at the end of its section, creating the
 * file, folders or section as needed. A write is refused with a Failure when the path cannot hold
 * a file.
 */
#include "calibration/ini_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "file_fixtures.h"
#include "platform/failure.h"
#include "temp_dir.h"

namespace razezi {
namespace {

using test::ExpectRefused;
using test::ReadBytes;
using test::WriteBytes;

// A file's content and the value ReadIniString gives for c1 in Cal, with 'default' when none is
// found.
struct ReadCase {
  const char* name;
  std::string content;
  std::string expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadIniStringFinds : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadIniStringFinds, ValueOrDefault) {
  test::TempDir dir;
  WriteBytes(dir / "RAZezi.ini", GetParam().content);
  EXPECT_EQ(ReadIniString(dir / "RAZezi.ini", "Cal", "c1", "default"), GetParam().expected);
}

// Values are cut to 2047 characters: 3000 x's give 2047, while a value of exactly 2047 is kept
// whole. Blanks are trimmed around names and values but kept inside '5 6'.
INSTANTIATE_TEST_SUITE_P(
    Dialect, ReadIniStringFinds,
    testing::Values(ReadCase{"CrLf", "[Cal]\r\nc1=5\r\n", "5"},
                    ReadCase{"Lf", "[Cal]\nc1=5\n", "5"},
                    ReadCase{"NoLastLineEnd", "[Cal]\r\nc1=5", "5"},
                    ReadCase{"AnyCase", "[cAL]\r\nC1=5\r\n", "5"},
                    ReadCase{"Blanks", "  [ Cal ]  \r\n \t c1 \t= \t 5 6 \t \r\n", "5 6"},
                    ReadCase{"EmptyValue", "[Cal]\r\nc1=\r\n", ""},
                    ReadCase{"EqualsInValue", "[Cal]\r\nc1=a=b\r\n", "a=b"},
                    ReadCase{"AfterComment", "[Cal]\r\n; c1=9\r\nc1=3\r\n", "3"},
                    ReadCase{"LaterSection", "[Other]\r\nc1=1\r\n[Cal]\r\nc1=2\r\n", "2"},
                    ReadCase{"FirstOfDuplicateKeys", "[Cal]\r\nc1=1\r\nc1=2\r\n", "1"},
                    ReadCase{"OnlyInOtherSection", "[Other]\r\nc1=5\r\n[Cal]\r\nc2=5\r\n",
                             "default"},
                    ReadCase{"BeforeAnySection", "c1=5\r\n[Cal]\r\n", "default"},
                    ReadCase{"EmptyFile", "", "default"},
                    ReadCase{"LongValueCut", "[Cal]\r\nc1=" + std::string(3000, 'x') + "\r\n",
                             std::string(2047, 'x')},
                    ReadCase{"LongestValueWhole", "[Cal]\r\nc1=" + std::string(2047, 'y'),
                             std::string(2047, 'y')}));

// An absent file, an absent folder and a path through a regular file all give the default rather
// than an error.
TEST(ReadIniString, MissingFileOrFolderGivesTheDefault) {
  test::TempDir dir;
  WriteBytes(dir / "file", "");
  EXPECT_EQ(ReadIniString(dir / "RAZezi.ini", "Cal", "c1", "d"), "d");
  EXPECT_EQ(ReadIniString(dir / "none" / "RAZezi.ini", "Cal", "c1", "d"), "d");
  EXPECT_EQ(ReadIniString(dir / "file" / "RAZezi.ini", "Cal", "c1", "d"), "d");
}

// A folder in the file's place is an error, not a missing file.
TEST(ReadIniString, UnreadableFileRaises) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "RAZezi.ini");
  EXPECT_THROW(ReadIniString(dir / "RAZezi.ini", "Cal", "c1", "d"), IoError);
}

struct WriteCase {
  const char* name;
  std::optional<std::string> before;  // nothing: no file
  std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteIniStringSets : public testing::TestWithParam<WriteCase> {};

// Writes c1=5 into Cal and compares every byte of the result.
TEST_P(WriteIniStringSets, OnlyTheKeysLine) {
  test::TempDir dir;
  if (GetParam().before) WriteBytes(dir / "RAZezi.ini", *GetParam().before);
  WriteIniString(dir / "RAZezi.ini", "Cal", "c1", "5");
  EXPECT_EQ(ReadBytes(dir / "RAZezi.ini"), GetParam().after);
}

// New lines end with CRLF whatever the file uses, except a replaced last line that had no end. An
// unended last line gets a CRLF before a new section is appended.
INSTANTIATE_TEST_SUITE_P(
    Dialect, WriteIniStringSets,
    testing::Values(
        WriteCase{"NewFile", std::nullopt, "[Cal]\r\nc1=5\r\n"},
        WriteCase{"EmptyFile", "", "[Cal]\r\nc1=5\r\n"},
        WriteCase{"NewSectionAfterUnendedLine", "; note\n[Other]\nx=1",
                  "; note\n[Other]\nx=1\r\n[Cal]\r\nc1=5\r\n"},
        WriteCase{"ReplacedInPlace",
                  "; head\r\n[Other]\nc1=keep\n\n[CAL]\n  C1 = old  \n; comment\nc2=2\n"
                  "[Last]\r\ny=1\r\n",
                  "; head\r\n[Other]\nc1=keep\n\n[CAL]\nC1=5\r\n; comment\nc2=2\n"
                  "[Last]\r\ny=1\r\n"},
        WriteCase{"LastLineStaysUnended", "[Cal]\r\nc1=4", "[Cal]\r\nc1=5"},
        WriteCase{"FirstOfDuplicateKeys", "[Cal]\r\nc1=1\r\nc1=2\r\n", "[Cal]\r\nc1=5\r\nc1=2\r\n"},
        WriteCase{"AddedAfterSectionsLastKey", "[Cal]\r\nc2=2\r\n\r\n[Other]\r\nx=1\r\n",
                  "[Cal]\r\nc2=2\r\nc1=5\r\n\r\n[Other]\r\nx=1\r\n"},
        WriteCase{"AddedToUnendedSection", "[Cal]\r\nc2=2", "[Cal]\r\nc2=2\r\nc1=5\r\n"},
        WriteCase{"AddedUnderHeader", "[Cal]\n[Other]\n", "[Cal]\nc1=5\r\n[Other]\n"}));

// Two writes go through the missing folders a and b. The folder then holds only the ini file, so
// no temporary file is left behind.
TEST(WriteIniString, CreatesTheFoldersAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  const auto file = dir / "a" / "b" / "RAZezi.ini";
  WriteIniString(file, "Cal", "c1", "5");
  WriteIniString(file, "Cal", "c2", "6");
  EXPECT_EQ(ReadBytes(file), "[Cal]\r\nc1=5\r\nc2=6\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

// A regular file where a folder must go makes the write fail, and that file keeps its byte.
TEST(WriteIniString, RefusedWhenTheFolderCannotBeMade) {
  test::TempDir dir;
  WriteBytes(dir / "file", "x");
  ExpectRefused(dir / "file" / "RAZezi.ini");
  EXPECT_EQ(ReadBytes(dir / "file"), "x");
}

// The folder is still empty afterwards, so nothing was written inside it.
TEST(WriteIniString, RefusedWhenTheFileIsAFolder) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "RAZezi.ini");
  ExpectRefused(dir / "RAZezi.ini");
  EXPECT_TRUE(std::filesystem::is_empty(dir / "RAZezi.ini"));
}

// A setting whose absence means its default is written only when the value
// differs from what the file gives: a missing file stays missing, and a file
// keeps every byte while the value stays.
TEST(UpdateIniString, WritesOnlyAValueThatDiffersFromWhatTheFileGives) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // nothing: no file
    const char* value;
    std::optional<std::string> after;
  } cases[] = {
      {"DefaultIntoNoFile", std::nullopt, "1", std::nullopt},
      {"DefaultIntoFileWithoutKey", "[Cal]\nc1=5\n", "1", "[Cal]\nc1=5\n"},
      {"SameAsTheFiles", "[S]\nN = 7\n", "7", "[S]\nN = 7\n"},
      {"DefaultOverAnother", "[S]\nN=7\n", "1", "[S]\nN=1\r\n"},
      {"OtherThanTheDefault", "[Cal]\nc1=5\n", "4", "[Cal]\nc1=5\n[S]\r\nN=4\r\n"},
      {"OverAValueNotValid", "[S]\r\nN=many\r\n", "1", "[S]\r\nN=1\r\n"},
  };
  // Each case gets a fresh folder, so no case sees another's file.
  for (const Case& c : cases) {
    test::TempDir dir;
    const auto file = dir / "RAZezi.ini";
    if (c.before) WriteBytes(file, *c.before);
    // The result must be true exactly when the file's bytes change, with the default '1' standing
    // in for a missing key. 'N = 7' reads as 7, so writing 7 changes nothing, while 'many' differs
    // from 1 and is replaced.
    EXPECT_EQ(UpdateIniString(file, "S", "N", c.value, "1"), c.after != c.before) << c.name;
    if (c.after) {
      EXPECT_EQ(ReadBytes(file), *c.after) << c.name;
    } else {
      EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
    }
  }
}

}  // namespace
}  // namespace razezi
