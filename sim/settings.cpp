/*
 * Reads the RAZEZI_SIM_* environment variables into one Settings, parsing each strictly so that
 * any malformed value throws std::runtime_error with the variable, its quoted text and what was
 * expected. Small helpers do the shared work: trimming blanks, parsing a number that must fill the
 * whole text, and walking comma lists. SettingsFromEnvironment reads the variables at the moment
 * it is called. An unset variable keeps the field's default.
 */
#include "settings.h"

#include "driver/scan.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace razezi::sim {
namespace {

// Trims only spaces and tabs, so " 5\t" gives "5". Text that is all blanks gives an empty view.
std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The whole text must be the number, in range.
template <typename Number>
bool ParseWhole(std::string_view text, Number& value) {
  // from_chars takes no leading blank or '+', and an unsigned type takes no '-'. An out-of-range
  // number fails with result_out_of_range. The stop == end test refuses a tail such as "12x".
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc{} && stop == end && !text.empty();
}

[[noreturn]] void Reject(std::string_view variable, std::string_view value,
                         std::string_view expected) {
  throw std::runtime_error(std::string(variable) + "=\"" + std::string(value) +
                           "\": " + std::string(expected));
}

// "1,1,0,2,5,-1,null": comma-separated numbers or "null"; blanks around an
// entry are allowed, an empty entry is not. An empty text is an empty script.
std::vector<ScriptedStatus> ParseStatusScript(std::string_view text) {
  std::vector<ScriptedStatus> script;
  // An empty or all-blank text is the empty script. A blank entry inside a list, as in "1,,2" or
  // "1,", reaches ParseWhole empty and is refused.
  if (Trimmed(text).empty()) return script;
  std::string_view rest = text;
  while (true) {
    const auto comma = rest.find(',');
    const std::string_view entry = Trimmed(rest.substr(0, comma));
    ScriptedStatus scripted;
    // Only the exact lower-case word, after trimming, marks a null array; "NULL" is refused as no
    // integer.
    if (entry == "null") {
      scripted.nullData = true;
    } else if (!ParseWhole(entry, scripted.status)) {
      Reject("RAZEZI_SIM_STATUSES", text,
             "each entry must be a 32-bit integer or null, found \"" + std::string(entry) + "\"");
    }
    script.push_back(scripted);
    // The entry without a following comma is the last one.
    if (comma == std::string_view::npos) return script;
    rest.remove_prefix(comma + 1);
  }
}

// "c1,c2,c3": three finite numbers, blanks around each allowed, c1 not 0.
TrueCalibration ParseCalibration(std::string_view text) {
  double values[3];
  std::string_view rest = text;
  for (int i = 0; i < 3; ++i) {
    const auto comma = rest.find(',');
    // The first two entries must end in a comma and the third must not. "1,2" fails at the second
    // entry and "1,2,3,4" at the third. The finiteness test is needed because from_chars for
    // double accepts "inf" and "nan".
    if ((i < 2) != (comma != std::string_view::npos) ||
        !ParseWhole(Trimmed(rest.substr(0, comma)), values[i]) || !std::isfinite(values[i])) {
      Reject("RAZEZI_SIM_CALIBRATION", text, "expected three numbers c1,c2,c3");
    }
    if (comma != std::string_view::npos) rest.remove_prefix(comma + 1);
  }
  if (values[0] == 0) Reject("RAZEZI_SIM_CALIBRATION", text, "c1 must not be 0");
  return TrueCalibration{values[0], values[1], values[2]};
}

constexpr std::string_view FaultChoices =
    "expected open, read, scantime, close, configure, mode, nan:PIXEL[/EVERY] or "
    "inf:PIXEL[/EVERY]";

// "nan:600", "inf:600/10": the value, the pixel 0 to 2050 and every how
// many scans.
PixelFault ParsePixelFault(std::string_view text, std::string_view whole) {
  PixelFault fault;
  // The caller passes only text holding a colon, so colon + 1 is always within the text.
  const auto colon = text.find(':');
  const std::string_view value = text.substr(0, colon);
  if (value == "nan") {
    fault.value = std::numeric_limits<float>::quiet_NaN();
  } else if (value == "inf") {
    fault.value = std::numeric_limits<float>::infinity();
  } else {
    Reject("RAZEZI_SIM_FAULT", whole, FaultChoices);
  }
  std::string_view rest = text.substr(colon + 1);
  const auto slash = rest.find('/');
  // "inf:600/10" gives the value infinity, pixel 600 and every 10. Without a slash, every stays 1.
  if (!ParseWhole(rest.substr(0, slash), fault.pixel) || fault.pixel < 0 ||
      fault.pixel >= PixelCount) {
    Reject("RAZEZI_SIM_FAULT", whole, "the pixel is a whole number from 0 to 2050");
  }
  if (slash != std::string_view::npos &&
      (!ParseWhole(rest.substr(slash + 1), fault.every) || fault.every < 1)) {
    Reject("RAZEZI_SIM_FAULT", whole, "every how many scans is a whole number from 1");
  }
  return fault;
}

// RAZEZI_SIM_FAULT: an operation that faults, by its short name, or a value
// lost in the scans.
void ParseFault(std::string_view text, Settings& settings) {
  // Short names as the user writes them, mapped to the driver operation names that are stored in
  // faultingOperation.
  constexpr std::pair<std::string_view, std::string_view> Operations[] = {
      {"open", "DriverOpen"},   {"read", "DriverReadScan"},       {"scantime", "DriverSetScanTime"},
      {"close", "DriverClose"}, {"configure", "DriverConfigure"}, {"mode", "DriverSetMode"},
  };
  const std::string_view name = Trimmed(text);
  if (name.empty()) return;
  // A colon means a pixel fault. Either way the variable sets only one of faultingOperation and
  // pixelFault, and the untrimmed text goes into messages.
  if (name.find(':') != std::string_view::npos) {
    settings.pixelFault = ParsePixelFault(name, text);
    return;
  }
  for (const auto& [shortName, operation] : Operations) {
    if (name == shortName) {
      settings.faultingOperation = operation;
      return;
    }
  }
  Reject("RAZEZI_SIM_FAULT", text, FaultChoices);
}

}  // namespace

Settings SettingsFromEnvironment() {
  Settings settings;
  if (const char* statuses = std::getenv("RAZEZI_SIM_STATUSES")) {
    settings.statuses = ParseStatusScript(statuses);
  }
  if (const char* failOpen = std::getenv("RAZEZI_SIM_FAIL_OPEN")) {
    const std::string_view value = Trimmed(failOpen);
    // " 1 " counts as 1. Blank or "0" leaves failOpen false, and anything else is refused.
    if (value == "1") {
      settings.failOpen = true;
    } else if (!value.empty() && value != "0") {
      Reject("RAZEZI_SIM_FAIL_OPEN", failOpen, "expected 1, 0 or nothing");
    }
  }
  if (const char* fault = std::getenv("RAZEZI_SIM_FAULT")) {
    ParseFault(fault, settings);
  }
  if (const char* log = std::getenv("RAZEZI_SIM_LOG")) settings.logPath = log;
  // A blank seed keeps kDefaultSeed. "-1" is refused, since an unsigned parse takes no sign.
  if (const char* seed = std::getenv("RAZEZI_SIM_SEED"); seed && !Trimmed(seed).empty()) {
    if (!ParseWhole(Trimmed(seed), settings.seed)) {
      Reject("RAZEZI_SIM_SEED", seed, "expected an unsigned 64-bit integer");
    }
  }
  if (const char* replay = std::getenv("RAZEZI_SIM_REPLAY")) settings.replayPath = replay;
  if (const char* scene = std::getenv("RAZEZI_SIM_SCENE")) settings.scenePath = scene;
  // The check follows both reads, so it is the same whichever variable is looked at first. A
  // variable set to an empty text counts as unset here.
  if (!settings.scenePath.empty() && !settings.replayPath.empty()) {
    Reject("RAZEZI_SIM_SCENE", settings.scenePath,
           "not together with RAZEZI_SIM_REPLAY, which plays a recording instead");
  }
  if (const char* calibration = std::getenv("RAZEZI_SIM_CALIBRATION");
      calibration && !Trimmed(calibration).empty()) {
    settings.calibration = ParseCalibration(calibration);
  }
  return settings;
}

}  // namespace razezi::sim
