// razezi-ep info: what an episodic record file says about its series, in
// words.
#include <exception>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "cli/recording.h"
#include "cli/recording_description.h"
#include "platform/file_lock.h"

namespace razezi::cli {
namespace {

// The dispatcher prints this whole for `razezi-ep info --help`.
constexpr std::string_view Usage =
    "usage: razezi-ep info [--json] FILE\n"
    "\n"
    "Describes an episodic record file: what its header record says (the\n"
    "episodes requested, the delay, when the series started, the coefficients\n"
    "c1, c2 and c3 and the text Convert EP asks to confirm them with), how many\n"
    "records it holds and whether the series ran to its end, the time from the\n"
    "first record to the last, and a piece shorter than a record at the end.\n"
    "A file whose first record lacks the values every header record holds\n"
    "(0, 0 and 1 in slots 0, 2 and 3) is no record file and is not described.\n"
    "With the description FILE + \".json\" that RaZezi writes beside a\n"
    "recording, also its start in UTC, the instrument, the scan time and how\n"
    "the series ended (\"not recorded\" when the program stopped while\n"
    "recording); a description that is no valid JSON or names another file\n"
    "is named with the reason and ignored.\n"
    "\n"
    "  --json  the same as one JSON object of values for scripts: times in\n"
    "          ISO 8601 with their offset from UTC, durations and the start's\n"
    "          uncertainty in seconds, states as names; the description's\n"
    "          fields under \"description\"\n"
    "\n"
    "Exit status: 0 described, 1 not a record file or not readable, 2 bad\n"
    "arguments.\n";

// Parsing happens outside the try below, so a UsageError reaches the dispatcher and ends with
// ExitUsage rather than ExitFailure.
int RunInfo(const Invocation& call) {
  std::string file;
  bool json = false;
  bool optionsEnded = false;
  for (std::string_view argument : call.arguments) {
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && argument == "--json") {
      if (json) throw UsageError("--json given twice");
      json = true;
    } else if (!optionsEnded && argument.starts_with("-") && argument != "-") {
      throw UsageError("unknown option '" + std::string(argument) + "'");
    } else if (!file.empty()) {
      throw UsageError("one FILE only");
    } else {
      file = std::string(argument);
    }
  }
  if (file.empty()) throw UsageError("no FILE to describe");

  try {
    // A file still being recorded is described all the same; the flag is passed on to the
    // describer rather than refusing the file.
    const bool beingRecorded = LockedElsewhere(file);
    const Recording recording = OpenRecording(file);
    // Unlike convert with --coefficients, info always refuses a file lacking the header marks;
    // both describers share one signature, so the choice below picks a function.
    RequireHeaderMarks(recording);
    (json ? DescribeRecordingAsJson : DescribeRecording)(file, recording, beingRecorded, call.out);
    return ExitSuccess;
  } catch (const std::exception& failure) {
    call.err << ToolName << " info: " << file << ": " << failure.what() << std::endl;
    return ExitFailure;
  }
}

// Its constructor adds the command to RegisteredCommands when the program's statics are
// initialized.
const CommandRegistration registration{
    {"info", "describe an episodic record file", Usage, RunInfo}};

}  // namespace
}  // namespace razezi::cli
