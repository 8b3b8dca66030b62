#include "app/form.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "acquisition/calibrate_from_lamp.h"
#include "acquisition/in_force.h"
#include "acquisition/measuring.h"
#include "acquisition/scan_cycle.h"
#include "acquisition/scan_time.h"
#include "acquisition/session_settings.h"
#include "acquisition/spectrum_graph.h"
#include "calibration/calibration_dialog.h"
#include "core/lifecycle.h"
#include "datafiles/episodic_capture.h"
#include "datafiles/episodic_conversion.h"
#include "datafiles/spectrum_snapshot.h"
#include "platform/failure.h"
#include "platform/number_box.h"
#include "platform/utf8_path.h"

namespace razezi {
namespace {

// Only our own code throws, and always a std::exception; anything else still
// gets a box rather than ending the program without a word.
Failure UnknownFailure() { return Failure("Unexpected failure"); }

// The file File > Save writes, in the current folder.
constexpr std::string_view SnapshotName = "spectrum.dat";

}  // namespace

template <typename Handler>
void TForm1::guarded(Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& failure) {
    HandleFailure(failure);
  } catch (...) {
    HandleFailure(UnknownFailure());
  }
}

void TForm1::HandleFailure(const std::exception& failure) {
  if (!appExceptionInstalled_) {
    ShowFailureBox(unit_.platform, failure);
    return;
  }
  try {
    AppException(failure);
    return;
  } catch (const std::exception& second) {
    ShowQuietly(second);
  } catch (...) {
    ShowQuietly(UnknownFailure());
  }
  // The handler's own failure is shown but not handled again, which could
  // only repeat it; the program ends all the same, and the shutdown, begun
  // already, is not run a second time.
  try {
    unit_.platform.closeMainWindow();
  } catch (...) {
    unit_.platform.terminate();
  }
}

void TForm1::ShowQuietly(const std::exception& failure) {
  try {
    ShowFailureBox(unit_.platform, failure);
  } catch (...) {
    // Nothing is left to show it with; ending the program is what matters.
  }
}

void TForm1::DoActivate() {
  guarded([this] {
    appExceptionInstalled_ = true;
    razezi::DoPaint(unit_);
    // Set before the start-up runs: closing its failure box activates the
    // window again, and that activation must not start it a second time.
    if (!unit_.StartupBegun) {
      unit_.StartupBegun = true;
      OpenSpectrometer(unit_);
      if (!unit_.DeviceClosed) {
        LoadMeasurement(unit_);
        RestoreSessionSettings(unit_);
      }
    }
    unit_.platform.timer().setInterval(4);
  });
}

void TForm1::DoClose(CloseAction& action) {
  guarded([this, &action] {
    CloseSpectrometer(unit_);
    action = CloseAction::Free;
  });
}

void TForm1::DoPaint() {
  guarded([this] {
    razezi::DoPaint(unit_);
    PaintMeasurement(unit_);
  });
}

void TForm1::DoScan() {
  guarded([this] {
    razezi::DoScan(unit_);
    if (LampAverageComplete(unit_)) FinishLampCalibration(unit_);
    // A take completed while Auto Scan Time runs waits for its end: the
    // next step would start it again at another scan time, and the time
    // found keeps it.
    if (TakingComplete(unit_) && !autoScanTime_) FinishTaking(unit_);
    if (autoScanTime_) {
      const std::optional<SearchStep> last = autoScanTime_->take(unit_);
      if (!last) return;
      // Ended before the box opens: the ticks that run meanwhile take
      // nothing more.
      autoScanTime_.reset();
      notice_ = Notice::ScanTime;
      const bool found = last->outcome == SearchOutcome::Found;
      unit_.platform.messageBox(found ? BoxType::Information : BoxType::Warning,
                                SearchReport(*last, unit_.ScanTimeMs), Button::Ok);
    }
  });
}

void TForm1::Save1Click() {
  guarded([this] {
    SaveSpectrumText(unit_, std::string(SnapshotName));
    // The file is replaced without asking: the line at least says so, and
    // where, as the current folder follows the file dialogs. The folder is
    // taken now, since a later dialog may move it; were it unreadable, the
    // name alone still tells that the file is written.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    savedFolder_ = error ? std::string() : Utf8FromPath(folder);
    notice_ = Notice::Saved;
  });
}

void TForm1::SaveEP1Click() {
  guarded([this] {
    if (AutoScanTimeRuns()) return;
    notice_ = Notice::None;
    razezi::SaveEP1Click(unit_);
  });
}

void TForm1::StopEP1Click() {
  guarded([this] { razezi::StopEP1Click(unit_); });
}

void TForm1::ArmCapture1Click() {
  guarded([this] { ArmCapture(unit_); });
}

void TForm1::Co1Click() {
  guarded([this] { razezi::Co1Click(unit_); });
}

void TForm1::Exit1Click() {
  guarded([this] {
    CloseSpectrometer(unit_);
    unit_.platform.closeMainWindow();
  });
}

void TForm1::UnitCalCoefficients1Click() {
  guarded([this] {
    EditUnitCoefficients(unit_.platform, unit_.cal);
    SaveCalibration(unit_.cal, unit_.settingsFile);
  });
}

void TForm1::CalibrateFromLamp1Click() {
  guarded([this] {
    if (!AutoScanTimeRuns()) StartLampCalibration(unit_);
  });
}

void TForm1::ScanTime1Click() {
  guarded([this] {
    if (AutoScanTimeRuns()) return;
    const std::int32_t before = unit_.ScanTimeMs;
    // A dark or reference under way starts again at the new scan time
    // (SendScanTime).
    AskScanTime(unit_);
    if (unit_.ScanTimeMs != before) notice_ = Notice::ScanTime;
  });
}

void TForm1::AutoScanTime1Click() {
  guarded([this] {
    if (AutoScanTimeRuns() || !ScanTimeMayChange(unit_)) return;
    // The lamp's scans are averaged at one scan time.
    if (unit_.lampAverage) {
      unit_.platform.messageBox(BoxType::Warning,
                                "Calibrate from Lamp is averaging scans: wait for its result.",
                                Button::Ok);
      return;
    }
    // Dark-corrected when a dark exists; a dark is neither taken nor
    // cleared while the search runs.
    const std::optional<StoredSpectrum>& dark = unit_.measurement->dark;
    autoScanTime_.emplace(unit_, dark ? dark->counts.mean.data() : nullptr);
  });
}

std::string TForm1::notice() const {
  // Made as the line asks, so that a scan time named is the one in force.
  if (autoScanTime_) {
    return "Auto Scan Time: trying " + std::to_string(autoScanTime_->trying()) + " ms";
  }
  switch (notice_) {
    case Notice::None:
      break;
    case Notice::Saved:
      // The name first: the line is cut at the window's width.
      return "Saved " + std::string(SnapshotName) +
             (savedFolder_.empty() ? std::string() : " in " + savedFolder_);
    case Notice::ScanTime:
      return "Scan time " + std::to_string(unit_.ScanTimeMs) + " ms";
  }
  return {};
}

bool TForm1::AutoScanTimeRuns() {
  if (!autoScanTime_) return false;
  unit_.platform.messageBox(BoxType::Warning, "Auto Scan Time is under way: wait for its result.",
                            Button::Ok);
  return true;
}

void TForm1::ExportSpectrum1Click() {
  guarded([this] { ExportSpectrum(unit_); });
}

void TForm1::TakeDark1Click() {
  guarded([this] {
    if (!AutoScanTimeRuns()) StartTaking(unit_, StoredRole::Dark);
  });
}

void TForm1::TakeReference1Click() {
  guarded([this] {
    if (!AutoScanTimeRuns()) StartTaking(unit_, StoredRole::Reference);
  });
}

void TForm1::ClearDarkAndReference1Click() {
  guarded([this] {
    if (AutoScanTimeRuns()) return;
    ClearDarkAndReference(unit_);
    KeepMode(unit_);
  });
}

void TForm1::Counts1Click() {
  guarded([this] {
    ChooseMode(unit_, DisplayMode::Counts);
    KeepMode(unit_);
  });
}

void TForm1::DarkCorrected1Click() {
  guarded([this] {
    ChooseMode(unit_, DisplayMode::DarkCorrected);
    KeepMode(unit_);
  });
}

void TForm1::Transmittance1Click() {
  guarded([this] {
    ChooseMode(unit_, DisplayMode::Transmittance);
    KeepMode(unit_);
  });
}

void TForm1::Absorbance1Click() {
  guarded([this] {
    ChooseMode(unit_, DisplayMode::Absorbance);
    KeepMode(unit_);
  });
}

void TForm1::AverageScans1Click() {
  guarded([this] {
    AskAveragedScans(unit_);
    KeepAveragedScans(unit_);
  });
}

void TForm1::Smoothing1Click() {
  guarded([this] {
    AskSmoothing(unit_);
    KeepSmoothing(unit_);
  });
}

void TForm1::Axes1Click() {
  guarded([this] { ToggleAxes(unit_); });
}

bool TForm1::CountsShown() const { return unit_.measurement->mode == DisplayMode::Counts; }

bool TForm1::DarkCorrectedShown() const {
  return unit_.measurement->mode == DisplayMode::DarkCorrected;
}

bool TForm1::TransmittanceShown() const {
  return unit_.measurement->mode == DisplayMode::Transmittance;
}

bool TForm1::AbsorbanceShown() const { return unit_.measurement->mode == DisplayMode::Absorbance; }

bool TForm1::AxesShown() const { return unit_.measurement->axes; }

std::string TForm1::DarkInForce() const { return InForceText(unit_, StoredRole::Dark); }

std::string TForm1::ReferenceInForce() const { return InForceText(unit_, StoredRole::Reference); }

void TForm1::AppException(const std::exception& failure) {
  unit_.EndedByFailure = true;
  ShowFailureBox(unit_.platform, failure);
  CloseSpectrometer(unit_);
  unit_.platform.closeMainWindow();
}

}  // namespace razezi
