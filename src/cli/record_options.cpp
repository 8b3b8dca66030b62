/*
 * Parses the record command's arguments into RecordOptions and derives the path a series is
 * created under. Each option is taken as "--name value" or "--name=value", at most once; the first
 * argument that is not an option, a lone "-", or any after "--", is FILE, and a second such
 * argument is refused. Numbers are checked against their ranges only after the loop, so an unknown
 * or repeated option is told before a bad value.
 */
#include "cli/record_options.h"

#include <charconv>
#include <filesystem>
#include <limits>
#include <optional>

#include "calibration/scan_time_setting.h"
#include "cli/command.h"

namespace razezi::cli {
namespace {

// EpisodesLeft counts down from the count as a signed 32-bit number: a larger
// count would start negative and record nothing.
constexpr std::uint64_t MaxEpisodes = std::numeric_limits<std::int32_t>::max();
// Any delay that fits NumberIn's 32-bit result is accepted.
constexpr std::uint64_t MaxDelayMs = std::numeric_limits<std::uint32_t>::max();

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Decimal digits only: a sign, blanks or a hexadecimal form in a script are
// more likely a mistake than a wish.
std::optional<std::uint64_t> WholeNumber(std::string_view text) {
  std::uint64_t value = 0;
  // from_chars on an unsigned type takes no sign and skips no blanks; requiring the end to reach
  // the text's end refuses trailing text such as "10ms", and an empty text or a value beyond 64
  // bits gives an error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::uint32_t NumberIn(std::string_view option, std::string_view text, std::uint64_t low,
                       std::uint64_t high, std::string_view unit) {
  const std::optional<std::uint64_t> value = WholeNumber(text);
  // Example: "--episodes 0" is below the low bound 1 and is refused with "--episodes takes a whole
  // number of episodes from 1 to 2147483647, not '0'".
  if (!value || *value < low || *value > high) {
    throw UsageError(std::string(option) + " takes a whole number of " + std::string(unit) +
                     " from " + std::to_string(low) + " to " + std::to_string(high) + ", not " +
                     Quoted(text));
  }
  return static_cast<std::uint32_t>(*value);
}

}  // namespace

RecordOptions ParseRecordOptions(std::span<const std::string_view> arguments) {
  RecordOptions options;
  std::optional<std::string_view> file, episodes, delay, scanTime, witness;
  bool optionsEnded = false;

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Only the first "--" ends the options; a later one is taken as FILE.
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded || !argument.starts_with("-") || argument == "-") {
      if (file) {
        throw UsageError("one FILE only, not " + Quoted(*file) + " and " + Quoted(argument));
      }
      file = argument;
      continue;
    }
    // Checked before the split at "=", since "--overwrite=x" would otherwise be told as the
    // unknown option '--overwrite'.
    if (argument.starts_with("--overwrite=")) throw UsageError("--overwrite takes no value");
    if (argument == "--overwrite") {
      if (options.overwrite) throw UsageError("--overwrite given twice");
      options.overwrite = true;
      continue;
    }
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    // The pointer names the optional that takes the value; one already holding a value means the
    // option was repeated.
    std::optional<std::string_view>* slot = name == "--episodes"    ? &episodes
                                            : name == "--delay"     ? &delay
                                            : name == "--scan-time" ? &scanTime
                                            : name == "--witness"   ? &witness
                                                                    : nullptr;
    if (slot == nullptr) throw UsageError("unknown option " + Quoted(name));
    if (*slot) throw UsageError(std::string(name) + " given twice");
    // "--delay=" takes what follows the sign, even nothing; "--delay 5" takes the next argument
    // whatever it is, so "--delay --overwrite" holds "--overwrite" until NumberIn refuses it.
    if (equals != std::string_view::npos) {
      *slot = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      *slot = arguments[++i];
    } else {
      throw UsageError(std::string(name) + " needs a value");
    }
  }

  if (!file) throw UsageError("no FILE to record into");
  // A trailing slash names a folder.
  if (file->empty() || file->ends_with('/')) {
    throw UsageError("FILE must name a file, not " + Quoted(*file));
  }
  if (!episodes) throw UsageError("--episodes is required");
  options.file = std::string(*file);
  options.episodes = NumberIn("--episodes", *episodes, 1, MaxEpisodes, "episodes");
  if (delay) options.delayMs = NumberIn("--delay", *delay, 0, MaxDelayMs, "milliseconds");
  if (scanTime) {
    options.scanTimeMs = static_cast<std::int32_t>(
        NumberIn("--scan-time", *scanTime, ShortestScanTimeMs, LongestScanTimeMs, "milliseconds"));
  }
  if (witness) {
    // "--witness=" leaves an empty value, refused here.
    if (witness->empty()) throw UsageError("--witness needs a file");
    options.witness = std::string(*witness);
  }
  return options;
}

// Appends ".EP" only when the last path part has no dot: on POSIX "data.v2/run" becomes
// "data.v2/run.EP", while "run.1" stays as it is.
std::string ChosenPathFor(std::string_view file) {
  // Windows takes a backslash, a slash or a drive's colon before a file's
  // name; a dot in a folder's name must not pass for the file's extension.
  constexpr std::string_view BeforeName =
      std::filesystem::path::preferred_separator == '/' ? "/" : "/\\:";
  const std::size_t slash = file.find_last_of(BeforeName);
  const std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
  std::string path(file);
  if (name.find('.') == std::string_view::npos) path += ".EP";
  return path;
}

}  // namespace razezi::cli
