#include "app/qt/qt_platform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <climits>
#include <stdexcept>
#include <utility>

#include "app/dialog_rules.h"
#include "app/qt/main_window.h"
#include "app/qt/single_thread_event.h"
#include "platform/failure.h"
#include "platform/local_clock.h"
#include "platform/worker_thread.h"

namespace {

using razezi::BoxType;
using razezi::Button;

// Every box carries the program's name, as the window does.
const QString Caption = QStringLiteral("RaZezi");

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QMessageBox::Icon IconOf(BoxType type) {
  switch (type) {
    case BoxType::Error:
      return QMessageBox::Critical;
    case BoxType::Warning:
      return QMessageBox::Warning;
    case BoxType::Information:
      return QMessageBox::Information;
    case BoxType::Confirmation:
      return QMessageBox::Question;
  }
  throw std::invalid_argument("unknown message box type");
}

constexpr std::pair<Button, QMessageBox::StandardButton> ButtonPairs[] = {
    {Button::Ok, QMessageBox::Ok},       {Button::Cancel, QMessageBox::Cancel},
    {Button::Yes, QMessageBox::Yes},     {Button::No, QMessageBox::No},
    {Button::Retry, QMessageBox::Retry}, {Button::Ignore, QMessageBox::Ignore},
};

QMessageBox::StandardButton StandardOf(Button one) {
  for (const auto& [ours, theirs] : ButtonPairs) {
    if (ours == one) return theirs;
  }
  return QMessageBox::NoButton;
}

QMessageBox::StandardButtons StandardsOf(Button set) {
  QMessageBox::StandardButtons standards;
  for (const auto& [ours, theirs] : ButtonPairs) {
    if (razezi::contains(set, ours)) standards |= theirs;
  }
  return standards;
}

Button ButtonOf(QMessageBox::StandardButton standard) {
  for (const auto& [ours, theirs] : ButtonPairs) {
    if (theirs == standard) return ours;
  }
  return Button::None;
}

// For a box without a button that Escape stands for: Escape and the close
// box end it without any of its buttons, where Qt would refuse to close it
// or press its only button.
class DismissWithoutButton final : public QObject {
public:
  explicit DismissWithoutButton(QMessageBox& box) : box_(box) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &box_ && IsDismissal(*event)) {
      box_.done(-1);
      return true;
    }
    return false;
  }

private:
  static bool IsDismissal(const QEvent& event) {
    if (event.type() == QEvent::Close) return true;
    return event.type() == QEvent::KeyPress &&
           static_cast<const QKeyEvent&>(event).key() == Qt::Key_Escape;
  }

  QMessageBox& box_;
};

// While work runs off the GUI thread the program takes no input, as if a
// modal box were open from the start: the menu must not start a second
// command meanwhile. A box that a timer tick opens meanwhile takes its input
// as usual, and its own modality keeps the window out of reach. Closing by
// the program itself (a failure in a tick) still goes through; the user's
// close box does not.
class InputBlocker final : public QObject {
public:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (QApplication::activeModalWidget() != nullptr) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
        return true;
      case QEvent::Close:
        return event->spontaneous();
      default:
        return false;
    }
  }
};

char SingleAsciiOr(const QString& text, char fallback) {
  if (text.size() == 1 && text.front().unicode() < 0x80) {
    return static_cast<char>(text.front().unicode());
  }
  return fallback;
}

}  // namespace

QtPlatform::QtPlatform() { refreshDecimalSeparator(); }

void QtPlatform::refreshDecimalSeparator() {
  decimalSeparator_ = SingleAsciiOr(QLocale::system().decimalPoint(), '.');
}

MainWindow& QtPlatform::window() const {
  if (window_ == nullptr) throw std::logic_error("the main window does not exist");
  return *window_;
}

Button QtPlatform::messageBox(BoxType type, std::string_view text, Button buttons) {
  QMessageBox box(IconOf(type), Caption, ToQString(BoxLines(text, "\n")), StandardsOf(buttons),
                  &window());
  return showBox(box, buttons);
}

Button QtPlatform::reportBox(std::string_view title, std::string_view text, Button buttons) {
  const QString lines = ToQString(BoxLines(text, "\n"));
  QMessageBox box(QMessageBox::Question, Caption + QStringLiteral(" - ") + ToQString(title), lines,
                  StandardsOf(buttons), &window());
  // The report's columns line up only in a font of fixed pitch, and only
  // with every line whole: a message box wraps lines wider than half the
  // screen, so its text is given the room of the widest.
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  box.setFont(fixed);
  int widest = 0;
  for (const QString& line : lines.split(QLatin1Char('\n'))) {
    widest = std::max(widest, QFontMetrics(fixed).horizontalAdvance(line));
  }
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    label->setMinimumWidth(widest + 1);
  }
  return showBox(box, buttons);
}

Button QtPlatform::showBox(QMessageBox& box, Button buttons) {
  window().showDrawing();
  box.setTextFormat(Qt::PlainText);
  if (const Button enter = DefaultButton(buttons); enter != Button::None) {
    box.setDefaultButton(StandardOf(enter));
  }
  DismissWithoutButton dismiss(box);
  if (const Button escape = EscapeButton(buttons); escape != Button::None) {
    box.setEscapeButton(StandardOf(escape));
  } else {
    box.installEventFilter(&dismiss);
  }
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  return clicked == nullptr ? Button::None : ButtonOf(box.standardButton(clicked));
}

std::optional<std::string> QtPlatform::inputQuery(std::string_view caption, std::string_view prompt,
                                                  std::string_view defaultText) {
  MainWindow& parent = window();
  parent.showDrawing();
  bool confirmed = false;
  const QString text = QInputDialog::getText(&parent, ToQString(caption), ToQString(prompt),
                                             QLineEdit::Normal, ToQString(defaultText), &confirmed);
  if (!confirmed) return std::nullopt;
  return text.toStdString();
}

std::optional<std::string> QtPlatform::openFileDialog(const razezi::FileDialogOptions& options) {
  return fileDialog(options, false);
}

std::optional<std::string> QtPlatform::saveFileDialog(const razezi::FileDialogOptions& options) {
  return fileDialog(options, true);
}

std::optional<std::string> QtPlatform::fileDialog(const razezi::FileDialogOptions& options,
                                                  bool save) {
  MainWindow& parent = window();
  parent.showDrawing();
  QFileDialog dialog(&parent, ToQString(options.title), QDir::currentPath(),
                     ToQString(FilterText(options.filterDescription, options.filterPattern)));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(options.existingFilesOnly ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setDefaultSuffix(ToQString(options.defaultExtension));
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.promptOverwrite);
  if (!options.initialName.empty()) dialog.selectFile(ToQString(options.initialName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  const QString chosen = dialog.selectedFiles().front();
  if (!options.keepCurrentFolder) {
    const QString folder = QFileInfo(chosen).absolutePath();
    if (!QDir::setCurrent(folder)) {
      throw razezi::IoError("Cannot change to folder " + folder.toStdString());
    }
  }
  return chosen.toStdString();
}

void QtPlatform::beep() { QApplication::beep(); }

void QtPlatform::runWithProgress(std::string_view title,
                                 const std::function<void(razezi::ProgressReporter&)>& work) {
  constexpr int ShowAfterMs = 1000;
  constexpr int UpdateEveryMs = 100;
  constexpr int Steps = 1000;

  MainWindow& parent = window();
  parent.showDrawing();
  InputBlocker blocker;
  QCoreApplication::instance()->installEventFilter(&blocker);

  // The box shows itself only through the timer below: it is not modal to
  // Qt, which would have it run events from inside setValue(); the blocker
  // keeps the input away instead.
  QProgressDialog box(ToQString(title), QString(), 0, Steps, &parent);
  box.setWindowTitle(Caption);
  box.setWindowModality(Qt::NonModal);
  box.setAutoClose(false);
  box.setAutoReset(false);
  box.setMinimumDuration(INT_MAX);
  box.setWindowFlag(Qt::WindowCloseButtonHint, false);
  QTimer showBox;
  showBox.setSingleShot(true);
  QObject::connect(&showBox, &QTimer::timeout, &box, [&box] { box.show(); });
  razezi::LatestProgress progress;
  QTimer update;
  QObject::connect(&update, &QTimer::timeout, &box, [&box, &progress] {
    box.setValue(static_cast<int>(progress.fraction() * (Steps - 1)));
  });

  QEventLoop loop;
  std::atomic<bool> ended{false};
  razezi::WorkerThread worker([&] { work(progress); },
                              [&] {
                                ended = true;
                                QMetaObject::invokeMethod(&loop, &QEventLoop::quit,
                                                          Qt::QueuedConnection);
                              });
  showBox.start(ShowAfterMs);
  update.start(UpdateEveryMs);
  if (!ended) loop.exec();
  // The loop also ends early when the program exits meanwhile; the work
  // still has to end before what it uses goes away.
  worker.join();
  QCoreApplication::instance()->removeEventFilter(&blocker);
  worker.finish();
}

razezi::ScanTimer& QtPlatform::timer() { return window().timer(); }

razezi::Surface& QtPlatform::surface() { return window().surface(); }

std::unique_ptr<razezi::ManualResetEvent> QtPlatform::createEvent() {
  return std::make_unique<SingleThreadEvent>();
}

double QtPlatform::now() const { return razezi::LocalDateTimeNow(); }

int QtPlatform::startProgram(std::string_view file, std::string_view parameters,
                             std::string_view folder, int /*showMode*/) {
  // Results above 32 mean started. Why a start failed is not known here, so
  // one failure result serves for all: "file not found", the usual cause.
  constexpr int Started = 33;
  constexpr int NotStarted = 2;
  // No shell: the parameter text reaches the program as one argument, as it
  // is. Whether a program shows a window is its own affair on this desktop,
  // so the show mode has nothing to set.
  QStringList arguments;
  if (!parameters.empty()) arguments << ToQString(parameters);
  return QProcess::startDetached(ToQString(file), arguments, ToQString(folder)) ? Started
                                                                                : NotStarted;
}

void QtPlatform::installExitHook(std::function<void()> hook) {
  exitHooks_.install(std::move(hook));
}

void QtPlatform::closeMainWindow() { window().close(); }

void QtPlatform::terminate() {
  // exit() rather than quit(): quit() would first ask every window to close,
  // and terminating is not closing.
  QCoreApplication::exit(0);
}
