#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "calibration/scan_time_setting.h"
#include "core/unit.h"
#include "driver/scan.h"

namespace razezi {

// Setup > "Auto Scan Time" looks for the scan time that brings the highest
// pixel of a scan between these fractions of full scale, without any pixel
// reaching it, in at most AutoScanExposures exposures.
inline constexpr double AutoScanLowest = 0.70;
inline constexpr double AutoScanHighest = 0.85;
inline constexpr int AutoScanExposures = 8;

// Where the search stands: the scan time of the next exposure, and what the
// exposures so far have taught. Every scan time at or below `dimMs` gave too
// little light; every one at or above `brightMs` too much.
struct ScanTimeSearch {
  std::int32_t scanTimeMs = DefaultScanTimeMs;
  std::int32_t dimMs = 0;
  std::int32_t brightMs = LongestScanTimeMs + 1;
  int exposures = 0;
};

enum class SearchOutcome {
  Next,             // expose again at `search.scanTimeMs`
  Found,            // the scan lies in the band
  TooBright,        // even the shortest scan time gives too much light
  TooDim,           // even the longest gives too little
  NoWholeTimeFits,  // the band lies between two neighbouring whole milliseconds
  OutOfExposures,   // AutoScanExposures exposures and none in the band
};

struct SearchStep {
  SearchOutcome outcome = SearchOutcome::Next;
  ScanTimeSearch search;  // after this scan
  std::int32_t scannedMs = 0;
  // The highest pixel that did not reach full scale, dark-corrected when a
  // dark was given, as a fraction of full scale; and how many pixels did
  // reach it.
  double peakFraction = 0;
  int saturatedPixels = 0;
  // A dark was subtracted: the reports give the figures above it.
  bool aboveDark = false;
};

// One step of the search: `scan` was exposed at `search.scanTimeMs`. `dark`
// is null or holds PixelCount mean dark counts, subtracted from the scan's
// before its peak is taken. The next scan time scales the current one by the
// ratio of the band's middle to the peak, as the counts above the dark grow
// in proportion to the exposure; a scan that reached full scale says only
// that the time was too long, and the next is a quarter of it. A guess
// outside what earlier exposures allow is replaced by the middle (the
// geometric mean, once both ends are known) of what they allow.
SearchStep NextScanTime(const ScanTimeSearch& search, const Scan& scan, const double* dark);

// What the box that ends the search says; `inForceMs` is the scan time in
// force after it.
std::string SearchReport(const SearchStep& step, std::int32_t inForceMs);

// The search as the scan cycle's ticks drive it: each exposure's scan is the
// next complete scan taken after the driver was told its scan time; the one
// after a change is left out, as the detector may have been exposing across
// the change.
class AutoScanTime {
public:
  // Starts from the scan time in force; the complete scan under way is
  // left out too. `dark`, if given, must outlive the search.
  AutoScanTime(const Unit& unit, const double* dark);

  // Takes the complete scan the latest tick brought, if any, and sets the
  // next scan time. Once the search has ended, returns its last step: the
  // scan time found is in force and stored, or after a failure the one in
  // force at the start is back. Raises the failure of a driver call or of
  // the settings write.
  std::optional<SearchStep> take(Unit& unit);
  // The scan time being tried.
  std::int32_t trying() const { return search_.scanTimeMs; }

private:
  ScanTimeSearch search_;
  const double* dark_;
  std::int32_t startMs_;
  std::uint64_t seen_;
  bool skipUnderWay_ = true;  // the scan under way at the start
};

}  // namespace razezi
