#include "app/qt/qt_platform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFont>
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
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <climits>
#include <stdexcept>
#include <utility>

#include "app/dialog_rules.h"
#include "app/qt/main_window.h"
#include "app/qt/single_thread_event.h"
#include "app/window_behaviour.h"
#include "platform/local_clock.h"
#include "platform/worker_thread.h"

namespace {

using razezi::BoxType;
using razezi::Button;

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Every box carries the program's name, as the window does.
const QString Caption = ToQString(razezi::Caption);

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

// The window manager draws the title bar in a font of its own, commonly a
// bold one of about the dialog's size, beside an icon and up to four
// buttons about a line high.
constexpr int TitleBarExtraLines = 5;

// Widens the input box's label so that the box shows its caption in its
// title bar and the label's lines uncut: the box's layout sizes it from
// what it holds, whatever its own minimum says.
void FitInputBox(QInputDialog& box, std::string_view caption, const QString& labelText) {
  QLabel* label = nullptr;
  for (QLabel* child : box.findChildren<QLabel*>()) {
    if (child->text() == labelText) label = child;
  }
  if (label == nullptr) return;
  QFont titleFont = box.font();
  titleFont.setBold(true);
  const QFontMetrics title(titleFont);
  const QFontMetrics text(label->font());
  InputBoxMeasures measures;
  measures.caption = title.horizontalAdvance(ToQString(caption));
  measures.titleBarExtra = TitleBarExtraLines * title.height();
  for (const QString& line : labelText.split(QLatin1Char('\n'))) {
    measures.label = std::max(measures.label, text.horizontalAdvance(line));
  }
  const QStyle* style = box.style();
  measures.margins = style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, &box) +
                     style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, &box);
  label->setMinimumWidth(InputBoxWidth(measures) - measures.margins);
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

// The user's input of `event`, if it is any.
std::optional<razezi::UserInput> UserInputOf(const QEvent& event) {
  using razezi::UserInput;
  switch (event.type()) {
    case QEvent::MouseMove:
      return UserInput::PointerMovement;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      return UserInput::PointerButton;
    case QEvent::Wheel:
      return UserInput::Wheel;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
      return UserInput::Key;
    case QEvent::ContextMenu:
      return UserInput::ContextMenu;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      return UserInput::Touch;
    case QEvent::Close:
      // Closing by the program itself (a failure in a tick) is no input.
      if (event.spontaneous()) return UserInput::Close;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// While work runs off the GUI thread the window takes the input that its
// behaviour takes, in every widget: the menu must not start a second
// command meanwhile. A box that a timer tick opens meanwhile takes its input
// as usual, and its own modality keeps the window out of reach.
class InputBlocker final : public QObject {
public:
  explicit InputBlocker(const razezi::WindowBehaviour& behaviour) : behaviour_(behaviour) {}

  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (QApplication::activeModalWidget() != nullptr) return false;
    const std::optional<razezi::UserInput> input = UserInputOf(*event);
    return input && !behaviour_.takes(*input);
  }

private:
  const razezi::WindowBehaviour& behaviour_;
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
  QInputDialog box(&parent);
  box.setInputMode(QInputDialog::TextInput);
  box.setWindowTitle(ToQString(caption));
  QStringList lines;
  for (const std::string& line : InputBoxLabelLines(caption, prompt)) lines << ToQString(line);
  const QString labelText = lines.join(QLatin1Char('\n'));
  box.setLabelText(labelText);
  box.setTextValue(ToQString(defaultText));
  FitInputBox(box, caption, labelText);
  if (box.exec() != QDialog::Accepted) return std::nullopt;
  return box.textValue().toStdString();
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
  const std::string path = chosen.toStdString();
  if (!options.keepCurrentFolder) razezi::EnterFolderOf(path);
  return path;
}

void QtPlatform::beep() { QApplication::beep(); }

void QtPlatform::runWithProgress(std::string_view title,
                                 const std::function<void(razezi::ProgressReporter&)>& work) {
  using Timing = razezi::ProgressBoxTiming;
  MainWindow& parent = window();
  parent.showDrawing();

  // The box shows itself only through the timer below: it is not modal to
  // Qt, which would have it run events from inside setValue(); the blocker
  // keeps the input away instead.
  QProgressDialog box(ToQString(title), QString(), 0, Timing::Steps, &parent);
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
  QObject::connect(&update, &QTimer::timeout, &box,
                   [&box, &progress] { box.setValue(Timing::Position(progress.fraction())); });

  QEventLoop loop;
  std::atomic<bool> ended{false};
  razezi::WorkerThread worker([&] { work(progress); },
                              [&] {
                                ended = true;
                                QMetaObject::invokeMethod(&loop, &QEventLoop::quit,
                                                          Qt::QueuedConnection);
                              });
  {
    const razezi::WindowBehaviour::Work running(parent.behaviour(), [&] { worker.finish(); });
    InputBlocker blocker(parent.behaviour());
    QCoreApplication::instance()->installEventFilter(&blocker);
    showBox.start(Timing::ShowAfterMs);
    update.start(Timing::UpdateEveryMs);
    if (!ended) loop.exec();
    // The loop also ends early when the program exits meanwhile; the work
    // still has to end before what it uses goes away.
    worker.join();
    QCoreApplication::instance()->removeEventFilter(&blocker);
  }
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
