#pragma once

#include <windows.h>

#include <string>

// The line under the plot (a status bar of the common controls): on the
// left what lies under the mouse pointer, on the right the state of a
// running series and, when the driver library says so, what it drives (the
// virtual instrument, a replay). The texts come ready from the readout; this only shows
// them, touching the bar only when one changed, since the window asks after
// every timer tick.
class StatusLine {
public:
  explicit StatusLine(HWND parent);

  HWND handle() const { return bar_; }
  // The bar's height once it has taken its place at the bottom of the
  // parent's client area.
  int place();
  void display(const std::string& pointer, const std::string& series,
               const std::string& instrument);

private:
  void layoutParts();

  HWND bar_;
  std::string shownPointer_;
  std::string shownSeries_;
  std::string shownInstrument_;
};
