#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The command line of `razezi-ep record`.
namespace razezi::cli {

struct RecordOptions {
  std::string file;            // as given; RecordPathFor makes the series' path
  std::uint32_t episodes = 0;  // as asked: 1 stands for a continuous series
  std::uint32_t delayMs = 0;
  // The scan time for this series instead of the settings file's, which
  // stays as it is.
  std::optional<std::int32_t> scanTimeMs;
  bool overwrite = false;  // an existing file of the series' name may be replaced
  // Hidden, for the tests: a file that receives one line per record whose
  // write has returned whole.
  std::string witness;
};

// The arguments after "record". Raises UsageError naming the first problem.
RecordOptions ParseRecordOptions(std::span<const std::string_view> arguments);

// The path the series' file name is made from, as the file dialog would
// return it: a name whose last component has no "." gets the extension
// ".EP". The series then drops a last digit 1 to 9 and appends the channel.
std::string ChosenPathFor(std::string_view file);

}  // namespace razezi::cli
