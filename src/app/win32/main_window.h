#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "app/form.h"
#include "app/win32/series_controls.h"
#include "app/win32/status_line.h"
#include "app/win32/win32_scan_timer.h"
#include "app/win32/win32_surface.h"
#include "app/window_behaviour.h"

class Win32Platform;

// Form1: the one window, with its menu, Timer1, the plot the graph draws on,
// the series controls and the status line. It turns the window messages
// into calls of the window's behaviour and does nothing else of substance.
class MainWindow final : private razezi::WindowView {
public:
  MainWindow(razezi::TForm1& form, Win32Platform& platform);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND handle() const { return window_; }
  HACCEL accelerators() const { return accelerators_; }
  razezi::ScanTimer& timer() { return *Timer1; }
  Win32Surface& surface() { return surface_; }
  razezi::WindowBehaviour& behaviour() { return behaviour_; }
  // Shows the window; its first activation follows through the message loop.
  void show();
  // Puts on the screen what the graph drew since the last look, before a
  // modal box takes over the message loop.
  void showDrawing() override;
  // Closes the window from the program itself; its close handler runs.
  void close();

private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK PlotProcedure(HWND plot, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT onPlotMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void onCommand(int id);
  void onClose(razezi::CloseOrigin origin);
  void layout();
  void showAwaitingArming(bool awaiting) override;
  void showStatus(const razezi::StatusTexts& texts) override;
  void showMenuMark(std::size_t item, bool marked) override;
  void showMenuText(std::size_t item, std::string_view text) override;
  std::optional<razezi::WindowPlace> place() const override;

  Win32Platform& platform_;
  razezi::WindowBehaviour behaviour_;
  Win32Surface surface_;
  HWND window_ = nullptr;
  HWND plot_ = nullptr;
  HACCEL accelerators_ = nullptr;
  std::optional<Win32ScanTimer> Timer1;
  std::optional<SeriesControls> controls_;
  std::optional<StatusLine> status_;
  bool trackingLeave_ = false;
};
