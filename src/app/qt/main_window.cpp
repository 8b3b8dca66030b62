#include "app/qt/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWindow>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>

#include "acquisition/pointer_readout.h"
#include "app/main_menu.h"
#include "datafiles/episodic_capture.h"

#include "app/qt/qt_platform.h"
#include "app/qt/series_controls.h"
#include "app/qt/status_line.h"
#include "app/qt/surface_view.h"

namespace {

// The client area as the window first shows it, and where the window goes.
constexpr QSize ClientSize(528, 317);
constexpr QPoint Position(200, 108);

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

MainWindow::MainWindow(razezi::TForm1& form, QtPlatform& platform)
    : form_(form), platform_(platform), surface_(ClientSize) {
  setWindowTitle(QStringLiteral("RaZezi"));
  buildMenu();
  view_ = new SurfaceView(
      surface_, [this] { forward([this] { form_.DoPaint(); }); }, this);
  setCentralWidget(view_);
  controls_ = new SeriesControls(this);
  addToolBar(Qt::RightToolBarArea, controls_);
  QObject::connect(controls_->stop(), &QAction::triggered, this,
                   [this] { forward([this] { form_.StopEP1Click(); }); });
  QObject::connect(controls_->arm(), &QAction::triggered, this,
                   [this] { forward([this] { form_.ArmCapture1Click(); }); });
  status_ = new StatusLine(this);
  setStatusBar(status_);
  // The readout follows the pointer without a button held.
  view_->setMouseTracking(true);
  view_->installEventFilter(this);
  // The menu bar lies inside a Qt main window, above the client area, the
  // series controls beside it and the status line under it: the client area
  // keeps its size.
  resize(ClientSize.width() + controls_->sizeHint().width(),
         ClientSize.height() + menuBar()->sizeHint().height() + status_->sizeHint().height());
  move(Position);
  QObject::connect(&Timer1.ticks(), &QTimer::timeout, this,
                   [this] { forward([this] { form_.DoScan(); }); });
  platform_.attach(this);
}

MainWindow::~MainWindow() { platform_.attach(nullptr); }

void MainWindow::buildMenu() {
  QMenu* menu = nullptr;
  std::string_view menuCaption;
  for (const razezi::MenuItem& item : razezi::MainMenu1) {
    if (menu == nullptr || item.menu != menuCaption) {
      menuCaption = item.menu;
      menu = menuBar()->addMenu(ToQString(item.menu));
    }
    QAction* action = menu->addAction(ToQString(item.caption));
    QObject::connect(action, &QAction::triggered, this, [this, handler = item.handler] {
      forward([this, handler] { std::invoke(handler, form_); });
    });
  }
}

template <typename Handler>
void MainWindow::forward(Handler&& handler) {
  // The form catches every failure of its own; this is the last line, since
  // an exception must not unwind through Qt's event loop.
  try {
    handler();
    showDrawing();
    controls_->showAwaitingArming(razezi::AwaitingArming(form_.unit()));
    refreshStatus();
  } catch (const std::exception& failure) {
    std::cerr << "razezi: " << failure.what() << '\n';
    failed_ = true;
    QCoreApplication::exit(EXIT_FAILURE);
  } catch (...) {
    std::cerr << "razezi: unknown failure\n";
    failed_ = true;
    QCoreApplication::exit(EXIT_FAILURE);
  }
}

void MainWindow::refreshStatus() {
  const razezi::Unit& unit = form_.unit();
  const char separator = platform_.decimalSeparator();
  std::string pointer;
  if (pointer_) {
    if (const auto reading = razezi::ReadPointer(unit, pointer_->x(), pointer_->y())) {
      pointer = razezi::PointerText(*reading, separator);
    }
  }
  std::string series = form_.notice();
  if (const auto reading = razezi::ReadSeries(unit))
    series = razezi::SeriesText(*reading, separator);
  status_->display(pointer, series, unit.driver.InstrumentName());
}

void MainWindow::showDrawing() {
  if (surface_.takeDrawn()) view_->update();
}

void MainWindow::activate() {
  active_ = true;
  forward([this] { form_.DoActivate(); });
}

bool MainWindow::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowActivate:
      if (!active_) activate();
      break;
    case QEvent::WindowDeactivate:
      active_ = false;
      break;
    default:
      break;
  }
  return QMainWindow::event(event);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shownBefore_) return;
  shownBefore_ = true;
  // Exposures reach the native window, not the widgets: Qt repaints an
  // uncovered window from its own copy without a paint event.
  windowHandle()->installEventFilter(this);
  // The first showing is the first activation, also where the window system
  // never gives the window the focus. Queued, so that the window is on the
  // screen before the start-up runs.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!active_) activate();
      },
      Qt::QueuedConnection);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_) {
    if (event->type() == QEvent::MouseMove) {
      pointer_ = static_cast<QMouseEvent*>(event)->position().toPoint();
      forward([] {});  // the readout alone
    } else if (event->type() == QEvent::Leave) {
      pointer_.reset();
      forward([] {});
    }
    return QMainWindow::eventFilter(watched, event);
  }
  if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
    forward([this] { form_.DoPaint(); });
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A closing form's action is "hide" until its handler says otherwise.
  razezi::CloseAction action = razezi::CloseAction::Hide;
  forward([this, &action] { form_.DoClose(action); });
  if (action == razezi::CloseAction::None) {
    event->ignore();
    return;
  }
  // Any other action ends the program, the main window being the only one.
  event->accept();
  platform_.terminate();
}

void MainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) platform_.refreshDecimalSeparator();
  QMainWindow::changeEvent(event);
}
