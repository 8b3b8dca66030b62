#pragma once

#include <exception>
#include <optional>
#include <string>

#include "acquisition/auto_scan_time.h"
#include "core/unit.h"

namespace razezi {

enum class CloseAction { None, Hide, Free, Minimize };

// The main window's handlers, free of any toolkit: the Qt window (and the
// tests) call these for its events. Each entry point catches every failure
// and hands it to AppException, so none escapes into the event loop.
class TForm1 {
public:
  explicit TForm1(Unit& unit) : unit_(unit) {}

  void DoActivate();
  void DoClose(CloseAction& action);
  void DoPaint();
  void DoScan();
  void Save1Click();
  void SaveEP1Click();
  void StopEP1Click();
  // The control that arms the next capture of a series that waits for the
  // operator.
  void ArmCapture1Click();
  void Co1Click();
  void Exit1Click();
  void UnitCalCoefficients1Click();
  // Setup > "Calibrate from Lamp...": asks how many scans to average; the
  // ticks that follow collect them, and the tick that completes the
  // average shows the result.
  void CalibrateFromLamp1Click();
  // File > "Export Spectrum...": the spectrum shown, with all its parts, as
  // CSV or JCAMP-DX.
  void ExportSpectrum1Click();
  // The Measure menu. Take Dark and Take Reference average the next N
  // complete scans; the tick that completes them keeps the result.
  void TakeDark1Click();
  void TakeReference1Click();
  void ClearDarkAndReference1Click();
  void Counts1Click();
  void DarkCorrected1Click();
  void Transmittance1Click();
  void Absorbance1Click();
  void AverageScans1Click();
  void Smoothing1Click();
  void Axes1Click();
  // The marks of the Measure menu's mode and axes items.
  bool CountsShown() const;
  bool DarkCorrectedShown() const;
  bool TransmittanceShown() const;
  bool AbsorbanceShown() const;
  bool AxesShown() const;
  // The dark and reference the window measures with, as the Measure menu
  // tells them under Take Dark and Take Reference (InForceText).
  std::string DarkInForce() const;
  std::string ReferenceInForce() const;
  // Setup > "Scan Time...": asks for the scan time and sets it.
  void ScanTime1Click();
  // Setup > "Auto Scan Time": starts the search; the ticks that follow
  // expose, and the tick that ends it shows the result.
  void AutoScanTime1Click();

  // Shows the failure, shuts the instrument down and closes the window.
  void AppException(const std::exception& failure);

  Unit& unit() { return unit_; }
  // What the status line tells of the latest command while no series runs:
  // "Saved spectrum.dat in /home/ana/data" (the folder it was written in)
  // after File > Save, until the next Start EP; the
  // scan time in force after Scan Time... or Auto Scan Time changed it
  // ("Scan time 144 ms"), whatever changes it next; the scan time being
  // tried while Auto Scan Time runs.
  std::string notice() const;

private:
  template <typename Handler>
  void guarded(Handler&& handler);
  // AppException once the first activation has installed it, the standard
  // error box before that.
  void HandleFailure(const std::exception& failure);
  void ShowQuietly(const std::exception& failure);

  // Whether Auto Scan Time is under way; when so, a box says that the command
  // waits for it.
  bool AutoScanTimeRuns();

  Unit& unit_;
  bool appExceptionInstalled_ = false;
  std::optional<AutoScanTime> autoScanTime_;
  enum class Notice { None, Saved, ScanTime };
  Notice notice_ = Notice::None;
  // The current folder, as UTF-8, when File > Save wrote its file.
  std::string savedFolder_;
};

}  // namespace razezi
