/*
 * Turns the toolkit's events into calls of WindowBehaviour and carries out what that behaviour
 * asks the view to show. The constructor builds the menu from MainMenu1, adds the client-area
 * view, the series controls and the status line, and sizes the window so the client area keeps
 * ClientSize. It then asks the behaviour where the window starts, connects Timer1's ticks and
 * attaches itself to the platform. The behaviour names menu items by their index in MainMenu1, and
 * menuActions_ keeps that same order.
 */
#include "app/qt/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <string_view>
#include <vector>

#include "app/main_menu.h"

#include "app/qt/qt_platform.h"
#include "app/qt/series_controls.h"
#include "app/qt/status_line.h"
#include "app/qt/surface_view.h"

namespace {

// The client area as the window first shows it, and where the window goes.
constexpr QSize ClientSize(528, 317);
// Only the starting suggestion given to startPlace, which may return a different place.
constexpr QPoint Position(200, 108);

// Converts by explicit length, so a string_view that is not null-terminated still converts whole.
QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

MainWindow::MainWindow(razezi::TForm1& form, QtPlatform& platform)
    : platform_(platform), behaviour_(form, *this), surface_(ClientSize) {
  setWindowTitle(ToQString(razezi::Caption));
  buildMenu();
  view_ = new SurfaceView(
      surface_, [this] { behaviour_.paint(); }, this);
  setCentralWidget(view_);
  controls_ = new SeriesControls(this);
  addToolBar(Qt::RightToolBarArea, controls_);
  QObject::connect(controls_->stop(), &QAction::triggered, this,
                   [this] { behaviour_.command(&razezi::TForm1::StopEP1Click); });
  QObject::connect(controls_->arm(), &QAction::triggered, this,
                   [this] { behaviour_.command(&razezi::TForm1::ArmCapture1Click); });
  status_ = new StatusLine(this);
  setStatusBar(status_);
  // The readout follows the pointer without a button held.
  view_->setMouseTracking(true);
  // The filter turns mouse moves and leaves on the view into the pointer readout.
  view_->installEventFilter(this);
  // The menu bar lies inside a Qt main window, above the client area, the
  // series controls beside it and the status line under it: the client area
  // keeps its size.
  resize(ClientSize.width() + controls_->sizeHint().width(),
         ClientSize.height() + menuBar()->sizeHint().height() + status_->sizeHint().height());
  setMinimumSize(razezi::MinimumWindowWidth, razezi::MinimumWindowHeight);
  std::vector<razezi::WindowPlace> screens;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect area = screen->availableGeometry();
    screens.push_back({area.left(), area.top(), area.width(), area.height()});
  }
  // The primary screen first: a place off every screen moves onto it.
  if (const QScreen* primary = QGuiApplication::primaryScreen()) {
    const QRect area = primary->availableGeometry();
    screens.insert(screens.begin(), {area.left(), area.top(), area.width(), area.height()});
  }
  const razezi::WindowPlace place =
      behaviour_.startPlace({Position.x(), Position.y(), width(), height()}, screens);
  // The size is set before the move, so the window lands at the chosen left and top with its final
  // size.
  resize(place.width, place.height);
  move(place.left, place.top);
  QObject::connect(&Timer1.ticks(), &QTimer::timeout, this, [this] { behaviour_.tick(); });
  // After this the platform's window() finds this window; the destructor detaches it again, and
  // window() then throws logic_error.
  platform_.attach(this);
}

MainWindow::~MainWindow() { platform_.attach(nullptr); }

void MainWindow::buildMenu() {
  QMenu* menu = nullptr;
  std::string_view menuCaption;
  // The radio items that follow each other in one menu are one choice.
  QActionGroup* choice = nullptr;
  for (const razezi::MenuItem& item : razezi::MainMenu1) {
    // A new menu starts whenever the caption changes, so one menu's items must stay adjacent in
    // the table, or that menu is added a second time.
    if (menu == nullptr || item.menu != menuCaption) {
      menuCaption = item.menu;
      menu = menuBar()->addMenu(ToQString(item.menu));
      choice = nullptr;
    }
    QAction* action = menu->addAction(ToQString(item.caption));
    action->setCheckable(item.mark != razezi::MenuMark::None);
    if (item.mark == razezi::MenuMark::Radio) {
      // The group is made when a run of radio items starts; any other item or a new menu ends the
      // run, so separate runs become separate choices.
      if (choice == nullptr) choice = new QActionGroup(menu);
      choice->addAction(action);
    } else {
      choice = nullptr;
    }
    if (item.handler == nullptr) {
      action->setEnabled(false);
    } else {
      QObject::connect(action, &QAction::triggered, this,
                       [this, handler = item.handler] { behaviour_.command(handler); });
    }
    // Pushed for every item, disabled ones included, so that index i here is item i of MainMenu1;
    // at() throws for an index past the end.
    menuActions_.push_back(action);
  }
}

void MainWindow::showMenuMark(std::size_t item, bool marked) {
  menuActions_.at(item)->setChecked(marked);
}

void MainWindow::showMenuText(std::size_t item, std::string_view text) {
  menuActions_.at(item)->setText(ToQString(text));
}

std::optional<razezi::WindowPlace> MainWindow::place() const {
  // A minimized, maximized or full-screen window has no normal place to report.
  if (isMinimized() || isMaximized() || isFullScreen()) return std::nullopt;
  return razezi::WindowPlace{pos().x(), pos().y(), width(), height()};
}

void MainWindow::showAwaitingArming(bool awaiting) { controls_->showAwaitingArming(awaiting); }

void MainWindow::showStatus(const razezi::StatusTexts& texts) {
  status_->display(texts.pointer, texts.series, texts.instrument);
}

void MainWindow::showDrawing() {
  // Repaints only when the surface reports a drawing since the last call.
  if (surface_.takeDrawn()) view_->update();
}

bool MainWindow::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowActivate:
      behaviour_.activated();
      break;
    case QEvent::WindowDeactivate:
      behaviour_.deactivated();
      break;
    default:
      break;
  }
  return QMainWindow::event(event);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The remaining steps are skipped whenever behaviour_.shown() returns false.
  if (!behaviour_.shown()) return;
  // Exposures reach the native window, not the widgets: Qt repaints an
  // uncovered window from its own copy without a paint event.
  windowHandle()->installEventFilter(this);
  // Queued, so the first activation runs after this show event has been handled.
  QMetaObject::invokeMethod(
      this, [this] { behaviour_.firstActivationDue(); }, Qt::QueuedConnection);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_) {
    if (event->type() == QEvent::MouseMove) {
      const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      behaviour_.pointerAt(at.x(), at.y());
    } else if (event->type() == QEvent::Leave) {
      behaviour_.pointerLeft();
    }
    // Passed on unconsumed, so the view still gets its own mouse events.
    return QMainWindow::eventFilter(watched, event);
  }
  // Hidden windows also receive Expose events, so only an exposure that leaves the window visible
  // repaints.
  if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
    behaviour_.paint();
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A close the window system brings is the user's; the program's own comes
  // through close().
  if (behaviour_.closeRequested(event->spontaneous() ? razezi::CloseOrigin::User
                                                     : razezi::CloseOrigin::Program)) {
    event->accept();
  } else {
    event->ignore();
  }
}

void MainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) {
    // The separator is refreshed first, so the behaviour reacting to the change reads the new one.
    platform_.refreshDecimalSeparator();
    behaviour_.localeChanged();
  }
  QMainWindow::changeEvent(event);
}
