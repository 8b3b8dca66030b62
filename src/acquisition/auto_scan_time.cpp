#include "acquisition/auto_scan_time.h"

#include <algorithm>
#include <cmath>

#include "acquisition/scan_time.h"
#include "calibration/scan_average.h"

namespace razezi {
namespace {

constexpr double BandMiddle = (AutoScanLowest + AutoScanHighest) / 2;

std::string Percent(double fraction) { return std::to_string(std::lround(fraction * 100)) + " %"; }

std::string Ms(std::int32_t milliseconds) { return std::to_string(milliseconds) + " ms"; }

std::string PixelsAtFullScale(int pixels) {
  return std::to_string(pixels) + (pixels == 1 ? " pixel reaches" : " pixels reach") +
         " full scale";
}

// "of full scale", and whether a dark was subtracted first: the trace the
// user sees is not, and peaks higher.
std::string OfFullScale(const SearchStep& step) {
  return step.aboveDark ? " of full scale above the dark" : " of full scale";
}

// What one exposure showed, as the reports tell it.
std::string Exposure(const SearchStep& step) {
  if (step.saturatedPixels > 0) return PixelsAtFullScale(step.saturatedPixels);
  return "the highest pixel is at " + Percent(step.peakFraction) + OfFullScale(step);
}

}  // namespace

SearchStep NextScanTime(const ScanTimeSearch& search, const Scan& scan, const double* dark) {
  SearchStep step;
  step.search = search;
  step.scannedMs = search.scanTimeMs;
  step.search.exposures += 1;
  step.aboveDark = dark != nullptr;
  // No light above the dark counts as none at all.
  double peak = 0;
  for (int p = 0; p < PixelCount; ++p) {
    if (scan[p] >= FullScaleCounts) {
      ++step.saturatedPixels;
      continue;
    }
    peak = std::max(peak, scan[p] - (dark != nullptr ? dark[p] : 0.0));
  }
  step.peakFraction = peak / FullScaleCounts;

  const std::int32_t now = search.scanTimeMs;
  const bool tooBright = step.saturatedPixels > 0 || step.peakFraction > AutoScanHighest;
  if (!tooBright && step.peakFraction >= AutoScanLowest) {
    step.outcome = SearchOutcome::Found;
    return step;
  }
  if (tooBright && now <= ShortestScanTimeMs) {
    step.outcome = SearchOutcome::TooBright;
    return step;
  }
  if (!tooBright && now >= LongestScanTimeMs) {
    step.outcome = SearchOutcome::TooDim;
    return step;
  }
  (tooBright ? step.search.brightMs : step.search.dimMs) = now;
  ScanTimeSearch& next = step.search;
  if (next.brightMs - next.dimMs <= 1) {
    step.outcome = SearchOutcome::NoWholeTimeFits;
    return step;
  }
  if (next.exposures >= AutoScanExposures) {
    step.outcome = SearchOutcome::OutOfExposures;
    return step;
  }
  // A peak of less than one count is taken for one count, so that a scan
  // without light still says to expose longer.
  const double guess = step.saturatedPixels > 0
                           ? now / 4.0
                           : now * BandMiddle / std::max(step.peakFraction, 1.0 / FullScaleCounts);
  auto candidate = static_cast<std::int32_t>(
      std::clamp<double>(std::round(guess), ShortestScanTimeMs, LongestScanTimeMs));
  if (candidate <= next.dimMs || candidate >= next.brightMs) {
    // The counts did not grow in proportion: the middle of what is left.
    const double middle = std::sqrt(static_cast<double>(next.dimMs) * next.brightMs);
    candidate = std::clamp(static_cast<std::int32_t>(std::lround(middle)), next.dimMs + 1,
                           next.brightMs - 1);
  }
  next.scanTimeMs = candidate;
  step.outcome = SearchOutcome::Next;
  return step;
}

std::string SearchReport(const SearchStep& step, std::int32_t inForceMs) {
  std::string text;
  switch (step.outcome) {
    case SearchOutcome::Found:
      return "The scan time is now " + Ms(step.scannedMs) + ": " + Exposure(step) + ".";
    case SearchOutcome::TooBright:
      text = "Even at " + Ms(step.scannedMs) + " " + Exposure(step) + ": there is too much light.";
      break;
    case SearchOutcome::TooDim:
      text =
          "Even at " + Ms(step.scannedMs) + " " + Exposure(step) + ": there is too little light.";
      break;
    case SearchOutcome::NoWholeTimeFits:
      text = "No whole number of milliseconds brings the highest pixel between " +
             Percent(AutoScanLowest) + " and " + Percent(AutoScanHighest) + OfFullScale(step) +
             ": " + Ms(step.search.dimMs) + " gives too little light, " + Ms(step.search.brightMs) +
             " too much.";
      break;
    case SearchOutcome::OutOfExposures:
    case SearchOutcome::Next:
      text = "No scan time found in " + std::to_string(step.search.exposures) +
             " exposures: at the last, " + Ms(step.scannedMs) + ", " + Exposure(step) + ".";
      break;
  }
  return text + "\rThe scan time stays at " + Ms(inForceMs) + ".";
}

AutoScanTime::AutoScanTime(const Unit& unit, const double* dark)
    : dark_(dark), startMs_(unit.ScanTimeMs), seen_(unit.ScansTaken) {
  search_.scanTimeMs = unit.ScanTimeMs;
}

std::optional<SearchStep> AutoScanTime::take(Unit& unit) {
  if (unit.ScansTaken == seen_ || !unit.Spectrum) return std::nullopt;
  seen_ = unit.ScansTaken;
  // The scan just taken is number ScansTaken - 1: the first after each
  // change (the search's own, or a Retry's after a timeout) is left out.
  if (skipUnderWay_ || unit.ScansTaken <= unit.measurement->firstWholeScan) {
    skipUnderWay_ = false;
    return std::nullopt;
  }
  const SearchStep step = NextScanTime(search_, *unit.Spectrum, dark_);
  search_ = step.search;
  if (step.outcome == SearchOutcome::Next) {
    SendScanTime(unit, search_.scanTimeMs);
    return std::nullopt;
  }
  if (step.outcome == SearchOutcome::Found) {
    if (step.scannedMs != startMs_) SaveScanTime(step.scannedMs, unit.settingsFile);
  } else if (unit.ScanTimeMs != startMs_) {
    SendScanTime(unit, startMs_);
  }
  return step;
}

}  // namespace razezi
