#include "measurement/stored_spectrum.h"

namespace razezi {

std::string_view RoleName(StoredRole role) {
  return role == StoredRole::Dark ? "dark" : "reference";
}

namespace {

std::string InstrumentText(const std::string& instrument) {
  return instrument == "virtual" ? "the virtual instrument" : instrument;
}

}  // namespace

std::optional<std::string> StaleReason(StoredRole role, const SpectrumSettings& stored,
                                       const SpectrumSettings& sample) {
  const std::string name(RoleName(role));
  // The instrument comes first: on another instrument the scan time says
  // nothing of the counts.
  if (stored.instrument != sample.instrument) {
    return "The " + name + " was taken on " + InstrumentText(stored.instrument) +
           ", the sample on " + InstrumentText(sample.instrument) + ": take a new " + name;
  }
  if (stored.scanTimeMs != sample.scanTimeMs) {
    return "The " + name + " was taken at " + std::to_string(stored.scanTimeMs) +
           " ms, the sample at " + std::to_string(sample.scanTimeMs) + " ms: take a new " + name;
  }
  return std::nullopt;
}

}  // namespace razezi
