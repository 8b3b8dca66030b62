/*
 * Words the refusal shown when a stored dark or reference no longer fits the sample's settings.
 * The single-role StaleReason checks the instrument first, then the scan time. The two-pointer
 * form runs it for each part given, and when both fail, BothStale merges the two reasons into one
 * sentence, naming a shared cause once.
 */
#include "measurement/stored_spectrum.h"

#include <utility>

namespace razezi {

std::string_view RoleName(StoredRole role) {
  // Any role other than Dark reads as "reference".
  return role == StoredRole::Dark ? "dark" : "reference";
}

namespace {

std::string InstrumentText(const std::string& instrument) {
  // Only the name "virtual" is given a phrase; any other instrument name is shown as it stands.
  return instrument == "virtual" ? "the virtual instrument" : instrument;
}

std::string Ms(int milliseconds) { return std::to_string(milliseconds) + " ms"; }

// Why a dark and a reference that both belong to other settings than
// `sample` cannot serve it, naming both.
std::string BothStale(const SpectrumSettings& dark, const SpectrumSettings& reference,
                      const SpectrumSettings& sample, std::string darkReason,
                      std::string referenceReason) {
  const std::string both = ": take a new dark and reference";
  // Both were taken on one instrument the sample was not on: one sentence names that instrument
  // once, and scan times are not mentioned.
  if (dark.instrument == reference.instrument && dark.instrument != sample.instrument) {
    return "The dark and reference were taken on " + InstrumentText(dark.instrument) +
           ", the sample on " + InstrumentText(sample.instrument) + both;
  }
  // Mixed causes, such as the dark on another instrument and the reference at another scan time:
  // each keeps its own sentence, joined by a semicolon.
  if (dark.instrument != sample.instrument || reference.instrument != sample.instrument) {
    referenceReason[0] = 't';  // "The reference ..." goes on the dark's sentence
    return darkReason + "; " + referenceReason;
  }
  // Here all three share the instrument, so both differ from the sample in scan time; equal times
  // are named once, e.g. dark and reference at 100 ms, sample at 400 ms.
  const std::string taken = dark.scanTimeMs == reference.scanTimeMs
                                ? "The dark and reference were taken at " + Ms(dark.scanTimeMs)
                                : "The dark was taken at " + Ms(dark.scanTimeMs) +
                                      " and the reference at " + Ms(reference.scanTimeMs);
  return taken + ", the sample at " + Ms(sample.scanTimeMs) + both;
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

std::optional<std::string> StaleReason(const SpectrumSettings* dark,
                                       const SpectrumSettings* reference,
                                       const SpectrumSettings& sample) {
  std::optional<std::string> darkStale;
  std::optional<std::string> referenceStale;
  // A null pointer means that part is not in use, so it cannot be stale.
  if (dark != nullptr) darkStale = StaleReason(StoredRole::Dark, *dark, sample);
  if (reference != nullptr) referenceStale = StaleReason(StoredRole::Reference, *reference, sample);
  if (darkStale && referenceStale) {
    return BothStale(*dark, *reference, sample, std::move(*darkStale), std::move(*referenceStale));
  }
  // At most one is stale here: that one's reason, or nothing.
  return darkStale ? darkStale : referenceStale;
}

}  // namespace razezi
