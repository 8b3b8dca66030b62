#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "measurement/measurement_chain.h"

// The command lines of `razezi-ep snapshot` and `razezi-ep process`.
namespace razezi::cli {

struct SnapshotOptions {
  std::string out;
  int averaged = 1;               // N
  int smoothing = 0;              // k
  std::optional<int> scanTimeMs;  // the instrument's own when not given
};

struct ProcessOptions {
  std::string dark, reference;  // reference empty: none, for dark-corrected only
  DisplayMode mode = DisplayMode::Absorbance;
  int smoothing = 0;
  bool isoTimes = false;  // a recording's columns headed by ISO 8601 UTC times
  std::string sample, out;
};

// The arguments after the command's name. Raise UsageError naming the first
// problem.
SnapshotOptions ParseSnapshotOptions(std::span<const std::string_view> arguments);
ProcessOptions ParseProcessOptions(std::span<const std::string_view> arguments);

}  // namespace razezi::cli
