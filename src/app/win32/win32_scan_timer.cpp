#include "app/win32/win32_scan_timer.h"

#include <stdexcept>

Win32ScanTimer::Win32ScanTimer(HWND window) : window_(window) { start(); }

void Win32ScanTimer::start() {
  // Setting the timer of the same identifier again replaces its interval.
  if (SetTimer(window_, Id, static_cast<UINT>(interval_), nullptr) == 0) {
    throw std::runtime_error("cannot start the scan timer");
  }
  enabled_ = true;
}

void Win32ScanTimer::setInterval(int ms) {
  interval_ = ms;
  // A timer the shutdown stopped stays stopped.
  if (enabled_) start();
}

void Win32ScanTimer::stop() {
  if (!enabled_) return;
  enabled_ = false;
  KillTimer(window_, Id);
}
