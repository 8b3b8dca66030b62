/*
 * Checks both forms of StaleReason, which compares the settings a stored dark or reference was
 * taken with against the sample's. It returns either no reason or one sentence telling the user
 * what to retake. The parameterised suite covers one stored part at a time: a different scan count
 * or calibration passes, while a different scan time or instrument is refused. When the instrument
 * differs, it is named in place of any scan-time mismatch. The second test passes the dark and
 * reference as pointers, where null means the part was not given, and checks how their reasons
 * merge into one sentence.
 */
#include "measurement/stored_spectrum.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace razezi::test {
namespace {

struct StaleCase {
  const char* name;
  StoredRole role;
  SpectrumSettings stored;
  SpectrumSettings sample;
  // Holds no value when the stored spectrum still serves; otherwise it holds the exact sentence
  // expected.
  std::optional<std::string> reason;
};

// Lets GoogleTest print a failing case by its name rather than as raw bytes.
void PrintTo(const StaleCase& c, std::ostream* os) { *os << c.name; }

// Fields follow SpectrumSettings order: scan time, scan count, the three coefficients with c1
// first, instrument, then time taken. The timestamp is the same for every case, so only the other
// fields can differ.
SpectrumSettings Settings(int scanTimeMs, std::string instrument, int scans = 1, float c1 = 400) {
  return {
      scanTimeMs, scans, {c1, 0.25F, -1e-5F}, std::move(instrument), "2026-12-17T19:28:32.123Z"};
}

class StaleReasonOf : public testing::TestWithParam<StaleCase> {};

TEST_P(StaleReasonOf, RefusesOnlyWhatChangesTheExpectedCounts) {
  const StaleCase& c = GetParam();
  // The optional is compared whole, so both the refusal and every word of its sentence are
  // checked.
  EXPECT_EQ(StaleReason(c.role, c.stored, c.sample), c.reason);
}

// Each test is named after its case's name, so these names must stay unique and valid as test
// names.
INSTANTIATE_TEST_SUITE_P(
    Settings, StaleReasonOf,
    testing::Values(
        StaleCase{"SameSettings", StoredRole::Dark, Settings(100, "virtual"),
                  Settings(100, "virtual"), std::nullopt},
        // Averaging changes the noise, not the expected counts.
        StaleCase{"OtherScanCount", StoredRole::Reference, Settings(100, "virtual", 64),
                  Settings(100, "virtual", 1), std::nullopt},
        StaleCase{"OtherCalibration", StoredRole::Dark, Settings(100, "virtual", 1, 400),
                  Settings(100, "virtual", 1, 380), std::nullopt},
        StaleCase{"DarkAtAnotherScanTime", StoredRole::Dark, Settings(100, "virtual"),
                  Settings(50, "virtual"),
                  "The dark was taken at 100 ms, the sample at 50 ms: take a new dark"},
        StaleCase{"ReferenceAtAnotherScanTime", StoredRole::Reference, Settings(400, "virtual"),
                  Settings(60000, "virtual"),
                  "The reference was taken at 400 ms, the sample at 60000 ms: take a new "
                  "reference"},
        StaleCase{"OnAnotherInstrument", StoredRole::Dark, Settings(100, "virtual"),
                  Settings(100, "/opt/hv/libhvdll.so"),
                  "The dark was taken on the virtual instrument, the sample on "
                  "/opt/hv/libhvdll.so: take a new dark"},
        // On another instrument the scan time says nothing of the counts.
        StaleCase{"OnAnotherInstrumentAtAnotherScanTime", StoredRole::Reference,
                  Settings(100, "C:\\hv\\hvdll.dll"), Settings(50, "virtual"),
                  "The reference was taken on C:\\hv\\hvdll.dll, the sample on the virtual "
                  "instrument: take a new reference"}),
    [](const testing::TestParamInfo<StaleCase>& info) { return std::string(info.param.name); });

// The dark and the reference together, as the window and razezi-ep refuse
// them: every part that no longer serves in one sentence, a part not given
// left out.
TEST(StaleReasonOfBoth, NamesEveryPartThatNoLongerServes) {
  // The sample is at 400 ms on the virtual instrument; at100 and at50 differ from it only in scan
  // time, and elsewhere differs only in instrument.
  const SpectrumSettings sample = Settings(400, "virtual");
  const SpectrumSettings at100 = Settings(100, "virtual");
  const SpectrumSettings at50 = Settings(50, "virtual");
  const SpectrumSettings elsewhere = Settings(400, "/opt/hv/libhvdll.so");
  const struct {
    const char* name;
    const SpectrumSettings* dark;
    const SpectrumSettings* reference;
    std::optional<std::string> reason;
  } cases[] = {
      {"BothServe", &sample, &sample, std::nullopt},
      {"NoReferenceGiven", &sample, nullptr, std::nullopt},
      {"DarkOnly", &at100, &sample,
       "The dark was taken at 100 ms, the sample at 400 ms: take a new dark"},
      {"ReferenceOnly", &sample, &at100,
       "The reference was taken at 100 ms, the sample at 400 ms: take a new reference"},
      {"NoDarkGiven", nullptr, &at100,
       "The reference was taken at 100 ms, the sample at 400 ms: take a new reference"},
      {"BothAtOneScanTime", &at100, &at100,
       "The dark and reference were taken at 100 ms, the sample at 400 ms: take a new dark and "
       "reference"},
      {"BothAtTwoScanTimes", &at100, &at50,
       "The dark was taken at 100 ms and the reference at 50 ms, the sample at 400 ms: take a "
       "new dark and reference"},
      {"BothOnAnotherInstrument", &elsewhere, &elsewhere,
       "The dark and reference were taken on /opt/hv/libhvdll.so, the sample on the virtual "
       "instrument: take a new dark and reference"},
      {"OneOnAnotherInstrument", &elsewhere, &at100,
       "The dark was taken on /opt/hv/libhvdll.so, the sample on the virtual instrument: take a "
       "new dark; the reference was taken at 100 ms, the sample at 400 ms: take a new "
       "reference"},
  };
  // Uses EXPECT rather than ASSERT so that every case runs and each failure carries its case name.
  for (const auto& c : cases) {
    EXPECT_EQ(StaleReason(c.dark, c.reference, sample), c.reason) << c.name;
  }
}

}  // namespace
}  // namespace razezi::test
