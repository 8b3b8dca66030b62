// The description's rewrite where Windows refuses to replace a file that
// is open: a reader holding it (a script, or `info` of the series under way)
// used to make the rewrite at the series' end fail.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "datafiles/series_description.h"
#include "platform/failure.h"
#include "platform/utf8_path.h"
#include "temp_dir.h"

namespace razezi {
namespace {

SeriesDescription Described(std::uint64_t records) {
  SeriesDescription d;
  d.programVersion = "1.2.3";
  d.recordFile = "run.EP1";
  d.startUtcMs = 1'797'536'400'123;
  d.instrument = InstrumentFromName("Virtual instrument");
  d.scanTimeMs = 100;
  d.episodesRequested = 5;
  d.outcome = SeriesOutcome{records, SeriesEnding::Completed, {}, 1'797'536'401'000};
  return d;
}

// A reader as the C runtime's fopen opens a file (sharing reading and
// writing), or as the program's own reads do (sharing deletion too).
HANDLE Reader(const std::filesystem::path& file, DWORD sharing) {
  return ::CreateFileW(file.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

constexpr DWORD Sharings[] = {FILE_SHARE_READ | FILE_SHARE_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE};

TEST(DescriptionHeldOpen, RewriteWaitsForAReaderThatClosesItSoon) {
  for (const DWORD sharing : Sharings) {
    const test::TempDir dir;
    const std::string record = Utf8FromPath(dir / "run.EP1");
    WriteDescription(record, Described(1));
    const HANDLE reader = Reader(dir / "run.EP1.json", sharing);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    std::thread closer([reader] {
      ::Sleep(150);
      ::CloseHandle(reader);
    });

    EXPECT_NO_THROW(WriteDescription(record, Described(5))) << "sharing " << sharing;
    closer.join();

    const DescriptionReading read = ReadDescription(record);
    ASSERT_EQ(read.state, DescriptionReading::State::Read) << read.problem;
    EXPECT_EQ(read.description.outcome->records, 5u) << "sharing " << sharing;
  }
}

TEST(DescriptionHeldOpen, ReaderThatKeepsItFailsTheRewriteLeavingTheFirstWholeAndNoTemporary) {
  const test::TempDir dir;
  const std::string record = Utf8FromPath(dir / "run.EP1");
  WriteDescription(record, Described(1));
  const HANDLE reader = Reader(dir / "run.EP1.json", Sharings[0]);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);

  try {
    WriteDescription(record, Described(5));
    ADD_FAILURE() << "rewritten over a file held open";
  } catch (const Failure& failure) {
    EXPECT_EQ(std::string(failure.what()), record + ".json: the description cannot be written");
  }
  ::CloseHandle(reader);

  const DescriptionReading read = ReadDescription(record);
  ASSERT_EQ(read.state, DescriptionReading::State::Read) << read.problem;
  EXPECT_EQ(read.description.outcome->records, 1u);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    left.push_back(Utf8FromPath(entry.path().filename()));
  }
  EXPECT_EQ(left, std::vector<std::string>{"run.EP1.json"});
}

}  // namespace
}  // namespace razezi
