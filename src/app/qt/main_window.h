#pragma once

#include <QMainWindow>
#include <QPoint>
#include <optional>

#include "app/form.h"
#include "app/qt/qt_scan_timer.h"
#include "app/qt/qt_surface.h"

class QtPlatform;
class SeriesControls;
class StatusLine;
class SurfaceView;

// Form1: the one window, with its menu, Timer1 and the client area the graph
// draws on. It turns the toolkit's events into calls of the form's handlers.
class MainWindow final : public QMainWindow {
public:
  MainWindow(razezi::TForm1& form, QtPlatform& platform);
  ~MainWindow() override;

  razezi::ScanTimer& timer() { return Timer1; }
  QtSurface& surface() { return surface_; }
  SeriesControls& seriesControls() { return *controls_; }
  StatusLine& statusLine() { return *status_; }
  // Puts on the screen what the graph drew since the last look, before a
  // modal box takes over the event loop.
  void showDrawing();
  // A failure escaped a handler, and the program ended for it.
  bool failed() const { return failed_; }

protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void buildMenu();
  void activate();
  // The status line from the latest scan, the series and the pointer.
  void refreshStatus();
  // Runs a handler of the form and then shows what it drew.
  template <typename Handler>
  void forward(Handler&& handler);

  razezi::TForm1& form_;
  QtPlatform& platform_;
  QtScanTimer Timer1;
  QtSurface surface_;
  SurfaceView* view_;         // owned by the window
  SeriesControls* controls_;  // owned by the window
  StatusLine* status_;        // owned by the window
  // Where the mouse pointer is over the client area, in client pixels.
  std::optional<QPoint> pointer_;
  // The window counts as active from an activation until it loses that
  // state again, so a second notice of the same activation is no new one.
  bool active_ = false;
  bool shownBefore_ = false;
  bool failed_ = false;
};
