#pragma once

#include <QMainWindow>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "app/form.h"
#include "app/qt/qt_scan_timer.h"
#include "app/qt/qt_surface.h"
#include "app/window_behaviour.h"

class QAction;
class QtPlatform;
class SeriesControls;
class StatusLine;
class SurfaceView;

// Form1: the one window, with its menu, Timer1 and the client area the graph
// draws on. It turns the toolkit's events into calls of the window's
// behaviour and shows what that asks for.
class MainWindow final : public QMainWindow, private razezi::WindowView {
public:
  MainWindow(razezi::TForm1& form, QtPlatform& platform);
  ~MainWindow() override;

  razezi::ScanTimer& timer() { return Timer1; }
  QtSurface& surface() { return surface_; }
  SeriesControls& seriesControls() { return *controls_; }
  StatusLine& statusLine() { return *status_; }
  razezi::WindowBehaviour& behaviour() { return behaviour_; }
  // Puts on the screen what the graph drew since the last look, before a
  // modal box takes over the event loop.
  void showDrawing() override;

protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void buildMenu();
  void showAwaitingArming(bool awaiting) override;
  void showStatus(const razezi::StatusTexts& texts) override;
  void showMenuMark(std::size_t item, bool marked) override;
  void showMenuText(std::size_t item, std::string_view text) override;
  std::optional<razezi::WindowPlace> place() const override;

  QtPlatform& platform_;
  razezi::WindowBehaviour behaviour_;
  QtScanTimer Timer1;
  QtSurface surface_;
  SurfaceView* view_;                  // owned by the window
  SeriesControls* controls_;           // owned by the window
  StatusLine* status_;                 // owned by the window
  std::vector<QAction*> menuActions_;  // in the order of MainMenu1, owned by their menus
};
