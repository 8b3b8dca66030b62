#pragma once

#include <windows.h>

#include <memory>
#include <optional>

#include "app/form.h"
#include "app/win32/series_controls.h"
#include "app/win32/status_line.h"
#include "app/win32/win32_scan_timer.h"
#include "app/win32/win32_surface.h"

class Win32Platform;

// Form1: the one window, with its menu, Timer1, the plot the graph draws on,
// the series controls and the status line. It turns the window messages
// into calls of the form's handlers and does nothing else of substance.
class MainWindow {
public:
  MainWindow(razezi::TForm1& form, Win32Platform& platform);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND handle() const { return window_; }
  HACCEL accelerators() const { return accelerators_; }
  razezi::ScanTimer& timer() { return *Timer1; }
  Win32Surface& surface() { return surface_; }
  // Shows the window; its first activation follows through the message loop.
  void show();
  // Puts on the screen what the graph drew since the last look, before a
  // modal box takes over the message loop.
  void showDrawing();
  // Closes the window as its close box does; its close handler runs.
  void close();
  // A failure escaped a handler, and the program ended for it.
  bool failed() const { return failed_; }

private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK PlotProcedure(HWND plot, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT onPlotMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void onCommand(int id);
  void onClose();
  void layout();
  void activate();
  // The status line from the latest scan, the series and the pointer.
  void refreshStatus();
  // Runs a handler of the form and then shows what it drew.
  template <typename Handler>
  void forward(Handler&& handler);

  razezi::TForm1& form_;
  Win32Platform& platform_;
  Win32Surface surface_;
  HWND window_ = nullptr;
  HWND plot_ = nullptr;
  HACCEL accelerators_ = nullptr;
  std::optional<Win32ScanTimer> Timer1;
  std::optional<SeriesControls> controls_;
  std::optional<StatusLine> status_;
  // Where the mouse pointer is over the plot, in client pixels.
  std::optional<POINT> pointer_;
  bool trackingLeave_ = false;
  // The window counts as active from an activation until it loses that
  // state again, so a second notice of the same activation is no new one.
  bool active_ = false;
  bool shown_ = false;
  bool failed_ = false;
};
