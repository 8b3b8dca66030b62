/*
 * Tests how the record command's arguments become RecordOptions and how a given FILE becomes the
 * name of the file recorded. ParseRecordOptions either returns the parsed options or throws
 * UsageError, whose message must name the problem; the tests run through tables of cases for each
 * outcome. The name tests chain three steps: ChosenPathFor, then SeriesFileBase, then
 * ChannelFileName for channel 1.
 */
#include "cli/record_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "datafiles/episodic_format.h"

namespace razezi::cli {
namespace {

using ::testing::HasSubstr;

// Each case's string_views point into string literals, so they stay valid through the parse.
RecordOptions Parsed(std::vector<std::string_view> arguments) {
  return ParseRecordOptions(arguments);
}

// Options come in both "--opt value" and "--opt=value" form, before or after FILE. After "--", a
// word such as "--odd" is taken as FILE. "007" reads as 7, and the largest accepted values are
// 2147483647 episodes and a 4294967295 ms delay.
TEST(RecordOptions, TakesOptionsInAnyOrderAndEitherForm) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string file;
    std::uint32_t episodes, delayMs;
    std::string witness;
    // Cases that leave these out expect no overwrite and no scan time, which are the parser's
    // defaults.
    bool overwrite = false;
    std::optional<std::int32_t> scanTimeMs = std::nullopt;
  };
  for (const Case& c : {
           Case{{"run", "--episodes", "5"}, "run", 5, 0, ""},
           Case{{"--episodes=2", "--delay=0", "a.EP1"}, "a.EP1", 2, 0, ""},
           Case{{"--delay", "4294967295", "run", "--episodes", "2147483647"},
                "run",
                2147483647,
                4294967295u,
                ""},
           Case{{"run", "--episodes", "1", "--witness", "w"}, "run", 1, 0, "w"},
           Case{{"--episodes", "3", "--", "--odd"}, "--odd", 3, 0, ""},
           Case{{"--episodes", "007", "-"}, "-", 7, 0, ""},
           Case{{"--overwrite", "run", "--episodes", "2"}, "run", 2, 0, "", true},
           Case{{"--episodes", "2", "--", "--overwrite"}, "--overwrite", 2, 0, ""},
           Case{{"run", "--scan-time", "60000", "--episodes", "2"}, "run", 2, 0, "", false, 60000},
           Case{{"--scan-time=1", "run", "--episodes", "2"}, "run", 2, 0, "", false, 1},
       }) {
    const RecordOptions options = Parsed(c.arguments);
    EXPECT_EQ(options.file, c.file);
    EXPECT_EQ(options.episodes, c.episodes);
    EXPECT_EQ(options.delayMs, c.delayMs);
    EXPECT_EQ(options.witness, c.witness);
    EXPECT_EQ(options.overwrite, c.overwrite);
    EXPECT_EQ(options.scanTimeMs, c.scanTimeMs);
  }
}

// Every case must throw UsageError with the quoted text in its message. A parse that returns
// instead is reported with its arguments printed.
TEST(RecordOptions, RefusesWhatCannotBeRecordedNamingTheProblem) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string problem;
  };
  for (const Case& c : {
           // A missing FILE is reported first, even when --episodes is missing too.
           Case{{}, "no FILE"},
           Case{{"--episodes", "5"}, "no FILE"},
           Case{{"run"}, "--episodes is required"},
           Case{{"run", "--episodes"}, "--episodes needs a value"},
           Case{{"run", "--episodes", "0"}, "from 1 to 2147483647, not '0'"},
           // A larger count would start the signed count of records negative.
           Case{{"run", "--episodes", "2147483648"}, "not '2147483648'"},
           Case{{"run", "--episodes", "-3"}, "not '-3'"},
           Case{{"run", "--episodes", "+3"}, "not '+3'"},
           Case{{"run", "--episodes", "0x10"}, "not '0x10'"},
           Case{{"run", "--episodes", " 3"}, "not ' 3'"},
           Case{{"run", "--episodes="}, "not ''"},
           Case{{"run", "--episodes", "99999999999999999999999"}, "not '9999"},
           Case{{"run", "--episodes", "5", "--delay", "4294967296"},
                "from 0 to 4294967295, not '4294967296'"},
           Case{{"run", "--episodes", "5", "--delay", "1.5"}, "not '1.5'"},
           Case{{"run", "other", "--episodes", "5"}, "one FILE only, not 'run' and 'other'"},
           Case{{"run", "--episodes", "5", "--episodes", "5"}, "--episodes given twice"},
           Case{{"run", "--episodes", "5", "--count", "5"}, "unknown option '--count'"},
           Case{{"run", "--episodes", "5", "-e"}, "unknown option '-e'"},
           Case{{"", "--episodes", "5"}, "FILE must name a file"},
           Case{{"data/", "--episodes", "5"}, "FILE must name a file, not 'data/'"},
           Case{{"run", "--episodes", "5", "--witness="}, "--witness needs a file"},
           Case{{"run", "--episodes", "5", "--overwrite", "--overwrite"},
                "--overwrite given twice"},
           Case{{"run", "--episodes", "5", "--overwrite=yes"}, "--overwrite takes no value"},
           Case{{"run", "--episodes", "5", "--scan-time", "0"},
                "--scan-time takes a whole number of milliseconds from 1 to 60000, not '0'"},
           Case{{"run", "--episodes", "5", "--scan-time", "60001"}, "not '60001'"},
       }) {
    // The result is discarded; only whether the parse throws matters here.
    try {
      Parsed(c.arguments);
      ADD_FAILURE() << "accepted " << ::testing::PrintToString(c.arguments);
    } catch (const UsageError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.problem)) << ::testing::PrintToString(c.arguments);
    }
  }
}

// The whole rule from the name given to the file recorded: the dialog's
// default extension, then the series' base name and channel 1.
TEST(RecordFileName, FollowsTheProgramsRule) {
  struct Case {
    std::string_view given, recorded;
  };
  // A name without an extension first gets ".EP", so "run" becomes "run.EP1". A final digit is
  // replaced by channel 1, so "run.EP3" and "v1.2" become "run.EP1" and "v1.1". "run.EP0" keeps
  // its 0 and gains the 1, giving "run.EP01". A dot in a folder, as in "out.d/run", is no
  // extension.
  for (const Case& c : {
           Case{"run", "run.EP1"},
           Case{"run.EP", "run.EP1"},
           Case{"run.EP1", "run.EP1"},
           Case{"run.EP3", "run.EP1"},
           Case{"run.EP0", "run.EP01"},
           Case{"data.dat", "data.dat1"},
           Case{"take2", "take2.EP1"},
           Case{"v1.2", "v1.1"},
           Case{"out.d/run", "out.d/run.EP1"},
           Case{"/abs/dir.x/run", "/abs/dir.x/run.EP1"},
           Case{"./run", "./run.EP1"},
       }) {
    // ChosenPathFor applies the default extension. SeriesFileBase strips the channel, and
    // ChannelFileName appends channel 1.
    const std::string recorded =
        episodic::ChannelFileName(episodic::SeriesFileBase(ChosenPathFor(c.given)), 1);
    EXPECT_EQ(recorded, c.recorded) << c.given;
  }
}

// A backslash separates folders on Windows only; elsewhere it is a letter of
// the name.
TEST(RecordFileName, ADotInAWindowsFolderIsNoExtension) {
  // On Windows, "data.1" is a folder, so "run" has no extension and gains ".EP". Elsewhere the
  // backslashes belong to one name whose extension ".1" is kept unchanged.
  const bool windows = std::filesystem::path::preferred_separator == '\\';
  EXPECT_EQ(ChosenPathFor(R"(Z:\data.1\run)"),
            windows ? R"(Z:\data.1\run.EP)" : R"(Z:\data.1\run)");
}

}  // namespace
}  // namespace razezi::cli
