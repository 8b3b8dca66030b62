/*
 * Parses the arguments of snapshot and process. Split sorts them into file names and options,
 * rejecting unknown names, a missing value and any option given twice. NumberIn and FileNamed then
 * check each value, and every check raises UsageError naming the first problem found. An option
 * that is not given leaves the field's default in SnapshotOptions or ProcessOptions.
 */
#include "cli/spectrum_options.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <map>
#include <vector>

#include "calibration/scan_time_setting.h"
#include "cli/command.h"

namespace razezi::cli {
namespace {

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The files named and the options given ("--name value" or "--name=value"),
// each of the latter one of `names`, once.
struct Arguments {
  std::vector<std::string_view> files;
  // The views point into the caller's arguments, which must outlive the split.
  std::map<std::string_view, std::string_view> options;
};

Arguments Split(std::span<const std::string_view> arguments,
                std::initializer_list<std::string_view> names) {
  Arguments split;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // After "--", every argument is a file name, even one that begins with "-".
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
      continue;
    }
    // A lone "-" counts as a file name, not an option.
    if (optionsEnded || !argument.starts_with("-") || argument == "-") {
      split.files.push_back(argument);
      continue;
    }
    // The name ends at the first "=", so the value may contain "=": "--mode=a=b" gives the name
    // "--mode" and the value "a=b".
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      throw UsageError("unknown option " + Quoted(name));
    }
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // The next argument is taken whatever it begins with. In "--dark --mode", "--mode" becomes
      // the dark's file.
      value = arguments[++i];
    } else {
      throw UsageError(std::string(name) + " needs a value");
    }
    // emplace fails on a name already present, which catches a repeat whether it was written with
    // "=" or with a separate value.
    if (!split.options.emplace(name, value).second) {
      throw UsageError(std::string(name) + " given twice");
    }
  }
  return split;
}

// Decimal digits only, within [low, high].
int NumberIn(const Arguments& split, std::string_view option, int low, int high, int absent) {
  const auto given = split.options.find(option);
  if (given == split.options.end()) return absent;
  const std::string_view text = given->second;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes a leading "-", so a minus is refused explicitly, and "-0" fails even when 0
  // is in range. A trailing part, as in "12ms", leaves end short of the text's end. A value too
  // large for int sets an error.
  if (text.empty() || text.front() == '-' || error != std::errc() ||
      end != text.data() + text.size() || value < low || value > high) {
    throw UsageError(std::string(option) + " takes a whole number from " + std::to_string(low) +
                     " to " + std::to_string(high) + ", not " + Quoted(text));
  }
  return value;
}

std::string FileNamed(std::string_view role, std::string_view text) {
  // Catches an empty value such as "--dark=" or an empty file argument.
  if (text.empty()) throw UsageError(std::string(role) + " must name a file");
  return std::string(text);
}

}  // namespace

SnapshotOptions ParseSnapshotOptions(std::span<const std::string_view> arguments) {
  const Arguments split = Split(arguments, {"--average", "--smoothing", "--scan-time"});
  if (split.files.size() != 1) throw UsageError("snapshot takes one OUT file");
  SnapshotOptions options;
  options.out = FileNamed("OUT", split.files[0]);
  options.averaged = NumberIn(split, "--average", MinAveragedScans, MaxAveragedScans, 1);
  options.smoothing = NumberIn(split, "--smoothing", 0, MaxSmoothing, 0);
  // scanTimeMs stays empty unless the option is given. The 0 passed as the absent value is never
  // returned, because NumberIn is only called when the option is present.
  if (split.options.contains("--scan-time")) {
    options.scanTimeMs = NumberIn(split, "--scan-time", ShortestScanTimeMs, LongestScanTimeMs, 0);
  }
  return options;
}

ProcessOptions ParseProcessOptions(std::span<const std::string_view> arguments) {
  const Arguments split =
      Split(arguments, {"--dark", "--reference", "--mode", "--smoothing", "--times"});
  // The first file name is SAMPLE and the second is OUT.
  if (split.files.size() != 2) throw UsageError("process takes a SAMPLE file and an OUT file");
  ProcessOptions options;
  options.sample = FileNamed("SAMPLE", split.files[0]);
  options.out = FileNamed("OUT", split.files[1]);
  options.smoothing = NumberIn(split, "--smoothing", 0, MaxSmoothing, 0);
  // Without --mode, the mode keeps the default of ProcessOptions.
  if (const auto mode = split.options.find("--mode"); mode != split.options.end()) {
    if (mode->second == "absorbance") {
      options.mode = DisplayMode::Absorbance;
    } else if (mode->second == "transmittance") {
      options.mode = DisplayMode::Transmittance;
    } else if (mode->second == "dark-corrected") {
      options.mode = DisplayMode::DarkCorrected;
    } else {
      throw UsageError("--mode is absorbance, transmittance or dark-corrected, not " +
                       Quoted(mode->second));
    }
  }
  if (const auto times = split.options.find("--times"); times != split.options.end()) {
    if (times->second != "seconds" && times->second != "iso") {
      throw UsageError("--times takes seconds or iso, not " + Quoted(times->second));
    }
    // "seconds" leaves isoTimes false.
    options.isoTimes = times->second == "iso";
  }
  const auto dark = split.options.find("--dark");
  // --dark is required in every mode.
  if (dark == split.options.end()) throw UsageError("--dark is required");
  options.dark = FileNamed("--dark", dark->second);
  const auto reference = split.options.find("--reference");
  if (reference != split.options.end()) {
    options.reference = FileNamed("--reference", reference->second);
  } else if (NeedsReference(options.mode)) {
    throw UsageError("--reference is required but for --mode dark-corrected");
  }
  return options;
}

}  // namespace razezi::cli
