#pragma once

#include <windows.h>

#include "platform/scan_timer.h"

// Timer1: a timer of the main window (SetTimer), running at 250 ms from the
// window's creation. Its WM_TIMER messages go to the window procedure through
// every message loop of the thread, the nested loops of the modal boxes and
// the common dialogs among them. The system delivers no tick faster than
// every 10 ms or so, whatever interval is asked.
class Win32ScanTimer final : public razezi::ScanTimer {
public:
  static constexpr UINT_PTR Id = 1;

  // Starts the timer on `window`.
  explicit Win32ScanTimer(HWND window);

  void setInterval(int ms) override;
  int interval() const override { return interval_; }
  bool enabled() const override { return enabled_; }
  void stop() override;

private:
  void start();

  HWND window_;
  int interval_ = 250;
  bool enabled_ = false;
};
