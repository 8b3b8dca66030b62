#include "acquisition/measuring.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "acquisition/spectrum_graph.h"
#include "calibration/ini_file.h"
#include "calibration/text_to_number.h"
#include "driver/driver_library.h"
#include "measurement/reference_store.h"
#include "measurement/spectrum_files.h"
#include "measurement/utc_time.h"
#include "platform/failure.h"
#include "platform/number_box.h"
#include "platform/version.h"

namespace razezi {
namespace {

constexpr int Channel = 1;
constexpr std::string_view DisplaySection = "Display";
constexpr std::string_view AxesKey = "Axes";

MeasurementState& StateOf(Unit& unit) { return *unit.measurement; }

std::optional<StoredSpectrum>& Stored(MeasurementState& state, StoredRole role) {
  return role == StoredRole::Dark ? state.dark : state.reference;
}

const AveragedSpectrum* CountsOf(const std::optional<StoredSpectrum>& stored) {
  return stored ? &stored->counts : nullptr;
}

// "1 pixel saturated", "37 pixels saturated".
std::string PixelsText(int count, std::string_view what) {
  return std::to_string(count) + (count == 1 ? " pixel " : " pixels ") + std::string(what);
}

std::string Ms(int milliseconds) { return std::to_string(milliseconds) + " ms"; }

// Why `mode` cannot be shown now: a dark or reference it needs is missing,
// or was taken under other settings than a sample now.
std::optional<std::string> ModeRefusal(const Unit& unit, DisplayMode mode) {
  const MeasurementState& state = *unit.measurement;
  const bool noDark = NeedsDark(mode) && !state.dark;
  const bool noReference = NeedsReference(mode) && !state.reference;
  const std::string caption(ModeCaption(mode));
  if (noDark && noReference) {
    return caption +
           " needs a dark and a reference: take them first with Measure > Take Dark "
           "and Measure > Take Reference.";
  }
  if (noDark) return caption + " needs a dark: take one first with Measure > Take Dark.";
  if (noReference) {
    return caption + " needs a reference: take one first with Measure > Take Reference.";
  }
  return StaleReason(NeedsDark(mode) ? &state.dark->settings : nullptr,
                     NeedsReference(mode) ? &state.reference->settings : nullptr,
                     SampleSettings(unit));
}

// When a dark or reference was taken, as the status line tells it beside
// the sample's settings: "at 100 ms", "on another instrument".
std::string TakenText(const SpectrumSettings& stored, const SpectrumSettings& sample) {
  return stored.instrument != sample.instrument ? "on another instrument"
                                                : "at " + Ms(stored.scanTimeMs);
}

// Why the window fell back from `mode` to Counts, for the status line,
// which a window cuts at its width: what is shown first, then every part
// that no longer serves, by the scan time it was taken at; not by the one
// now, which may change again while this text stands.
std::string FallbackText(const Unit& unit, DisplayMode mode, const std::string& refusal) {
  const MeasurementState& state = *unit.measurement;
  const SpectrumSettings sample = SampleSettings(unit);
  const auto stale = [&sample](bool needed, const std::optional<StoredSpectrum>& stored,
                               StoredRole role) -> std::optional<std::string> {
    if (!needed || !stored || !StaleReason(role, stored->settings, sample)) return std::nullopt;
    return TakenText(stored->settings, sample);
  };
  const auto dark = stale(NeedsDark(mode), state.dark, StoredRole::Dark);
  const auto reference = stale(NeedsReference(mode), state.reference, StoredRole::Reference);
  const std::string shown = "Showing Counts: ";
  if (dark && reference) {
    if (*dark == *reference) return shown + "the dark and reference were taken " + *dark;
    return shown + "the dark was taken " + *dark + ", the reference " + *reference;
  }
  if (dark) return shown + "the dark was taken " + *dark;
  if (reference) return shown + "the reference was taken " + *reference;
  return shown + refusal;
}

// The dark or reference in force may have been taken at another scan time
// than the one now set: the window then shows Counts and says why. Asked
// only when the scan time changes, so that a tick takes nothing from the
// heap.
void CheckScanTime(Unit& unit) {
  MeasurementState& state = StateOf(unit);
  if (state.checkedScanTimeMs == unit.ScanTimeMs) return;
  state.checkedScanTimeMs = unit.ScanTimeMs;
  if (state.mode == DisplayMode::Counts) return;
  if (const auto refusal = ModeRefusal(unit, state.mode)) {
    state.fallback = FallbackText(unit, state.mode, *refusal);
    state.mode = DisplayMode::Counts;
  }
}

void Draw(Unit& unit) {
  MeasurementState& state = StateOf(unit);
  const AveragedSpectrum& block = state.shownCounts;
  Process(state.mode, block, CountsOf(state.dark), CountsOf(state.reference), state.smoothing,
          state.scratch, state.shown);
  state.shownFlags = CountFlags(state.shown);
  if (state.mode == DisplayMode::Counts && !state.axes) {
    // Counts without axes look as single scans do, averaged and smoothed.
    Smooth(block.mean, state.smoothing, state.scratch.sample);
    for (int p = 0; p < PixelCount; ++p) {
      state.countsTrace[p] = static_cast<float>(state.scratch.sample[p]);
    }
    DrawTrace(unit, state.countsTrace);
  } else {
    DrawMeasured(unit, state.shown);
  }
}

}  // namespace

void PaintMeasurement(Unit& unit) {
  const MeasurementState& state = *unit.measurement;
  if (unit.DeviceClosed || unit.GraphSuppressed) return;
  if (!ShowsMeasurement(state) || !state.shownValid) return;
  if (state.shown.mode == DisplayMode::Counts && !state.axes) {
    DrawTrace(unit, state.countsTrace);
  } else {
    DrawMeasured(unit, state.shown);
  }
}

namespace {

// After a change of what the window shows: the plot is drawn afresh, from
// the block last shown when there is one.
void Redraw(Unit& unit) {
  MeasurementState& state = StateOf(unit);
  DoPaint(unit);
  if (ShowsMeasurement(state) && state.shownValid && !unit.GraphSuppressed) Draw(unit);
}

// The display's averaging starts over, for a new N or once a take is done.
void RestartBlock(MeasurementState& state) {
  state.sampleAverage.restart(state.averaged);
  state.blockComplete = false;
}

// A take ends, kept or not.
void EndTake(Unit& unit) {
  MeasurementState& state = StateOf(unit);
  state.taking.reset();
  state.takeRestarted = false;
}

int AskSetting(Unit& unit, std::string_view caption, std::string_view prompt, int current,
               int lowest, int highest, std::string_view what) {
  return AskNumber(unit.platform, caption, prompt, std::to_string(current),
                   [lowest, highest, what](std::string_view answer) {
                     std::int32_t value = lowest - 1;
                     try {
                       value = IntegerFromText(answer);
                     } catch (const ConversionError&) {
                       value = lowest - 1;
                     }
                     if (value < lowest || value > highest) {
                       throw ConversionError("'" + std::string(answer) + "' is no " +
                                             std::string(what) + " from " + std::to_string(lowest) +
                                             " to " + std::to_string(highest) + ".");
                     }
                     return static_cast<int>(value);
                   });
}

}  // namespace

bool ShowsMeasurement(const MeasurementState& state) {
  return state.mode != DisplayMode::Counts || state.axes || state.averaged > 1 ||
         state.smoothing > 0;
}

void FeedMeasurement(Unit& unit, const Scan& scan) {
  MeasurementState& state = StateOf(unit);
  // Exposed, perhaps, across a change of the scan time: neither level.
  if (unit.ScansTaken < state.firstWholeScan) return;
  if (!state.taking && (unit.GraphSuppressed || !ShowsMeasurement(state))) return;
  SpectrumAverager& average = state.sampleAverage;
  if (average.complete()) {
    // A complete take waits for the form to keep it.
    if (state.taking) return;
    average.restart(state.averaged);
  }
  average.add(scan);
  if (!state.taking && average.complete()) state.blockComplete = true;
}

void ShowMeasurement(Unit& unit) {
  MeasurementState& state = StateOf(unit);
  if (!state.blockComplete) return;
  state.blockComplete = false;
  CheckScanTime(unit);
  state.shownCounts = state.sampleAverage.result();
  state.shownAt = std::chrono::system_clock::now();
  state.shownValid = true;
  Draw(unit);
}

void ExposureChanged(Unit& unit) {
  MeasurementState& state = StateOf(unit);
  state.firstWholeScan = unit.ScansTaken + 1;
  if (state.taking) {
    // Kept, the take would carry the new scan time's stamp over counts of
    // the old: it starts again, with the N it began with.
    state.takeRestarted = true;
    state.sampleAverage.restart(state.sampleAverage.wanted());
  } else {
    RestartBlock(state);
  }
  const DisplayMode before = state.mode;
  CheckScanTime(unit);
  if (state.mode != before) Redraw(unit);
}

SpectrumSettings SampleSettings(const Unit& unit) {
  SpectrumSettings settings;
  settings.scanTimeMs = unit.ScanTimeMs;
  settings.scans = unit.measurement->averaged;
  settings.coefficients = {unit.cal.CalC1[Channel], unit.cal.CalC2[Channel],
                           unit.cal.CalC3[Channel]};
  settings.instrument = InstrumentIdentity(unit.driver);
  settings.takenUtc = UtcTimeText(std::chrono::system_clock::now());
  return settings;
}

void StartTaking(Unit& unit, StoredRole role) {
  MeasurementState& state = StateOf(unit);
  state.taking = role;
  state.takeRestarted = false;
  state.fallback.clear();
  RestartBlock(state);
}

bool TakingComplete(const Unit& unit) {
  const MeasurementState& state = *unit.measurement;
  return state.taking && state.sampleAverage.complete();
}

void FinishTaking(Unit& unit) {
  if (!TakingComplete(unit)) return;
  MeasurementState& state = StateOf(unit);
  const StoredRole role = *state.taking;
  EndTake(unit);
  // Taken out before any box opens: the ticks that run meanwhile feed the
  // display again.
  auto taken = std::make_unique<StoredSpectrum>();
  taken->counts = state.sampleAverage.result();
  taken->settings = SampleSettings(unit);
  taken->settings.scans = taken->counts.scans;
  RestartBlock(state);

  int saturated = 0;
  for (int p = 0; p < PixelCount; ++p) saturated += taken->counts.saturated(p) ? 1 : 0;
  const std::string name(RoleName(role));
  if (saturated > 0) {
    unit.platform.messageBox(
        BoxType::Warning,
        std::to_string(saturated) + (saturated == 1 ? " pixel of the " : " pixels of the ") + name +
            (saturated == 1 ? " is" : " are") +
            " saturated: it is not kept. Shorten the scan time and take it again.",
        Button::Ok);
    return;
  }
  Stored(state, role) = *taken;
  // The mode shown may rest on what was just replaced.
  state.checkedScanTimeMs = 0;
  try {
    SaveStoredSpectrum(unit.settingsFile.parent_path(), role, *taken);
  } catch (const std::exception& failure) {
    unit.platform.messageBox(
        BoxType::Warning,
        "The " + name + " is in use but is not kept for the next start: " + failure.what(),
        Button::Ok);
  }
}

void ClearDarkAndReference(Unit& unit) {
  MeasurementState& state = StateOf(unit);
  state.dark.reset();
  state.reference.reset();
  state.fallback.clear();
  if (state.taking) {
    EndTake(unit);
    RestartBlock(state);
  }
  const bool wasMeasured = state.mode != DisplayMode::Counts;
  state.mode = DisplayMode::Counts;
  if (wasMeasured) Redraw(unit);
  const std::filesystem::path folder = unit.settingsFile.parent_path();
  try {
    ForgetStoredSpectrum(folder, StoredRole::Dark);
    ForgetStoredSpectrum(folder, StoredRole::Reference);
  } catch (const std::exception& failure) {
    unit.platform.messageBox(BoxType::Warning,
                             std::string("The dark and reference are cleared, but would be back "
                                         "at the next start: ") +
                                 failure.what(),
                             Button::Ok);
  }
}

void ChooseMode(Unit& unit, DisplayMode mode) {
  MeasurementState& state = StateOf(unit);
  state.fallback.clear();
  const DisplayMode before = state.mode;
  if (const auto refusal = ModeRefusal(unit, mode)) {
    state.mode = DisplayMode::Counts;
    if (before != state.mode) Redraw(unit);
    unit.platform.messageBox(BoxType::Warning, *refusal, Button::Ok);
    return;
  }
  state.mode = mode;
  state.checkedScanTimeMs = unit.ScanTimeMs;
  if (before != mode) Redraw(unit);
}

void RestoreMeasurement(Unit& unit, DisplayMode mode, int averaged, int smoothing) {
  MeasurementState& state = StateOf(unit);
  state.averaged = averaged;
  state.smoothing = smoothing;
  RestartBlock(state);
  state.mode = DisplayMode::Counts;
  if (mode != DisplayMode::Counts) {
    if (const auto refusal = ModeRefusal(unit, mode)) {
      state.fallback = FallbackText(unit, mode, *refusal);
    } else {
      state.mode = mode;
      state.checkedScanTimeMs = unit.ScanTimeMs;
    }
  }
  if (ShowsMeasurement(state)) Redraw(unit);
}

void AskAveragedScans(Unit& unit) {
  MeasurementState& state = StateOf(unit);
  const int scans =
      AskSetting(unit, "Average Scans", "Number of complete scans each spectrum averages",
                 state.averaged, MinAveragedScans, MaxAveragedScans, "number of scans");
  if (scans == state.averaged) return;
  const bool measuredBefore = ShowsMeasurement(state);
  state.averaged = scans;
  // A take under way keeps the N it began with.
  if (!state.taking) RestartBlock(state);
  if (measuredBefore != ShowsMeasurement(state)) Redraw(unit);
}

void AskSmoothing(Unit& unit) {
  MeasurementState& state = StateOf(unit);
  const int smoothing =
      AskSetting(unit, "Smoothing", "Half-width of the boxcar, in pixels (0: no smoothing)",
                 state.smoothing, 0, MaxSmoothing, "half-width");
  if (smoothing == state.smoothing) return;
  state.smoothing = smoothing;
  Redraw(unit);
}

void ToggleAxes(Unit& unit) {
  MeasurementState& state = StateOf(unit);
  state.axes = !state.axes;
  Redraw(unit);
  try {
    WriteIniString(unit.settingsFile, DisplaySection, AxesKey, state.axes ? "1" : "0");
  } catch (const std::exception& failure) {
    // The axes change all the same; only the next start will not know.
    ShowFailureBox(unit.platform, failure);
  }
}

void LoadMeasurement(Unit& unit) {
  MeasurementState& state = StateOf(unit);
  state.axes = ReadIniString(unit.settingsFile, DisplaySection, AxesKey, "0") == "1";
  const std::filesystem::path folder = unit.settingsFile.parent_path();
  for (const StoredRole role : {StoredRole::Dark, StoredRole::Reference}) {
    try {
      Stored(state, role) = LoadStoredSpectrum(folder, role);
    } catch (const std::exception& failure) {
      unit.platform.messageBox(BoxType::Warning,
                               std::string(failure.what()) + ": the stored " +
                                   std::string(RoleName(role)) + " is not used.",
                               Button::Ok);
    }
  }
}

void ExportSpectrum(Unit& unit) {
  FileDialogOptions options;
  options.title = "Export Spectrum";
  options.filterDescription = "Spectrum (*.csv;*.jdx)";
  options.filterPattern = "*.csv;*.jdx";
  options.defaultExtension = "csv";
  options.initialName = "spectrum.csv";
  options.promptOverwrite = true;
  options.keepCurrentFolder = true;
  // A name the files cannot take is refused before anything is written, and
  // the dialog comes back with it, as a mistyped number's box does: a typing
  // slip costs no second trip through the menu. Cancel ends the command.
  std::optional<std::string> chosen;
  for (;;) {
    chosen = unit.platform.saveFileDialog(options);
    if (!chosen) return;
    const std::optional<std::string> refusal = SpectrumFileNameRefusal(*chosen);
    if (!refusal) break;
    ShowFailureBox(unit.platform, Failure(*refusal));
    options.initialName = *chosen;
  }

  MeasurementState& state = StateOf(unit);
  SpectrumExport spectrum;
  spectrum.programVersion = Version;
  spectrum.sample = SampleSettings(unit);
  spectrum.smoothing = state.smoothing;
  // Single scans as they come: the latest, as the one spectrum of its own.
  struct Single {
    SpectrumAverager average{1};
    ChainScratch scratch;
    ProcessedSpectrum processed;
  };
  std::unique_ptr<Single> single;
  if (ShowsMeasurement(state) && state.shownValid) {
    spectrum.counts = &state.shownCounts;
    spectrum.processed = &state.shown;
    spectrum.sample.takenUtc = UtcTimeText(state.shownAt);
    spectrum.sample.scans = state.shownCounts.scans;
    if (NeedsDark(state.shown.mode)) spectrum.dark = &*state.dark;
    if (NeedsReference(state.shown.mode)) spectrum.reference = &*state.reference;
  } else {
    if (!unit.Spectrum) throw Failure("No spectrum has been taken yet.");
    single = std::make_unique<Single>();
    single->average.add(*unit.Spectrum);
    Process(DisplayMode::Counts, single->average.result(), nullptr, nullptr, 0, single->scratch,
            single->processed);
    spectrum.counts = &single->average.result();
    spectrum.processed = &single->processed;
    spectrum.sample.scans = 1;
    spectrum.smoothing = 0;
  }
  auto wavelengths = std::make_unique<WavelengthTable>();
  for (int p = 0; p < PixelCount; ++p) (*wavelengths)[p] = Wavelength(unit.cal, p, Channel);
  spectrum.wavelengthsNm = wavelengths.get();
  try {
    WriteSpectrumFile(*chosen, spectrum);
  } catch (const std::exception& failure) {
    // A file that cannot be written is the user's to fix; the instrument
    // and the window go on.
    ShowFailureBox(unit.platform, failure);
  }
}

std::string MeasurementStatusText(const Unit& unit) {
  const MeasurementState& state = *unit.measurement;
  std::string text;
  const auto add = [&text](const std::string& part) {
    if (!text.empty()) text += "; ";
    text += part;
  };
  if (state.taking) {
    // Every change of the scan time starts the take again: the one named is
    // the one it is taken at.
    const std::string again = state.takeRestarted ? " again at " + Ms(unit.ScanTimeMs) : "";
    add("Taking " + std::string(RoleName(*state.taking)) + again + ": " +
        std::to_string(state.sampleAverage.taken()) + " of " +
        std::to_string(state.sampleAverage.wanted()) + " scans");
  }
  if (!state.fallback.empty()) add(state.fallback);
  if (ShowsMeasurement(state) && state.shownValid) {
    const FlagCounts& flags = state.shownFlags;
    if (flags.saturated > 0) add(PixelsText(flags.saturated, "saturated"));
    if (flags.referenceAtDark > 0) {
      add(PixelsText(flags.referenceAtDark, "with the reference at the dark"));
    }
    if (flags.sampleAtDark > 0) add(PixelsText(flags.sampleAtDark, "with the sample at the dark"));
  }
  return text;
}

}  // namespace razezi
