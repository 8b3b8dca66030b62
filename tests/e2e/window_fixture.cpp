/*
 * Builds the test window over the linked virtual instrument and lets a test drive it as a user
 * would. choose() and typeKeys() post their clicks and keys through zero-delay timers and return
 * at once. The boxes those commands open run their own event loops, and Person's 10 ms timer
 * answers each box there from its queue of Replies. WaitUntil() and answered() turn the event loop
 * until a condition holds, and the destructor closes what is left and returns to the previous
 * folder.
 */
#include "window_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "calibration/settings_location.h"
#include "driver/driver.h"
#include "hang_guard.h"
#include "platform/utf8_path.h"
#include "qt_environment.h"

namespace razezi::e2e {
namespace {

std::string Utf8(const QString& text) { return text.toStdString(); }

// "caption | text" of a box, for the transcript.
std::string Describe(QWidget& widget) {
  std::string text = Utf8(widget.windowTitle());
  if (auto* box = qobject_cast<QMessageBox*>(&widget)) {
    text += " | " + Utf8(box->text());
  } else if (auto* input = qobject_cast<QInputDialog*>(&widget)) {
    text += " | " + Utf8(input->labelText()) + " | " + Utf8(input->textValue());
  }
  return text;
}

// A message box matches when its text contains `expected` anywhere; input and file dialogs match
// only on an exact caption. A widget of another type than the reply's kind never matches.
bool Matches(const Reply& reply, QWidget& widget) {
  switch (reply.kind) {
    case Reply::Kind::Message: {
      auto* box = qobject_cast<QMessageBox*>(&widget);
      return box != nullptr && Utf8(box->text()).find(reply.expected) != std::string::npos;
    }
    case Reply::Kind::Input:
      return qobject_cast<QInputDialog*>(&widget) != nullptr &&
             Utf8(widget.windowTitle()) == reply.expected;
    case Reply::Kind::File:
      return qobject_cast<QFileDialog*>(&widget) != nullptr &&
             Utf8(widget.windowTitle()) == reply.expected;
  }
  return false;
}

// Escape, or the dialog's own rejection where Escape does not end it.
void Dismiss(QWidget& widget) {
  // A box still visible after Escape is rejected directly, so the code waiting on it gets control
  // back.
  QTest::keyClick(&widget, Qt::Key_Escape);
  if (widget.isVisible()) {
    if (auto* dialog = qobject_cast<QDialog*>(&widget)) dialog->reject();
  }
}

// With no name this is the first QLineEdit child of any name. A missing field throws, since the
// reply cannot act without it.
QLineEdit& EditOf(QWidget& dialog, const char* name = nullptr) {
  auto* edit = dialog.findChild<QLineEdit*>(name == nullptr ? QString() : QString(name));
  if (edit == nullptr) throw std::logic_error("the dialog has no text field");
  return *edit;
}

void TypeOver(QLineEdit& edit, const std::string& text) {
  edit.setFocus();
  // Ctrl+A selects the whole text, so the typed keys replace the default instead of adding to it.
  QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(&edit, QString::fromStdString(text));
}

std::filesystem::path PrepareEnvironment(const test::TempDir& dir) {
  // The virtual instrument reads these at DriverOpen; one left over from the
  // shell that runs the tests would change what every test sees.
  ::setenv("RAZEZI_SIM_LOG", (dir / "calls.log").c_str(), 1);
  ::setenv("RAZEZI_SIM_SEED", "1", 1);
  for (const char* name : {"RAZEZI_SIM_STATUSES", "RAZEZI_SIM_FAIL_OPEN", "RAZEZI_SIM_REPLAY",
                           "RAZEZI_SIM_SCENE", "RAZEZI_SIM_FAULT", "RAZEZI_SIM_CALIBRATION"}) {
    ::unsetenv(name);
  }
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  // This is asked only after XDG_CONFIG_HOME points into the test folder, so the settings path
  // lies there too, as in dir/config/RaZezi/virtual-instrument/RAZezi.ini, which the Setup test
  // expects.
  return SettingsFilePath(LinkedDriver());
}

std::filesystem::path EnterFolder(const std::filesystem::path& folder) {
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  return previous;
}

}  // namespace

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  QElapsedTimer clock;
  clock.start();
  // A timer of its own, so that the loop below always wakes up.
  QTimer poll;
  poll.start(10);
  // `done` is checked before any waiting, so a condition that already holds returns true at once.
  while (!done()) {
    if (clock.hasExpired(test::HangGuard(bound).count())) return false;
    // WaitForMoreEvents blocks until an event arrives. The poll timer guarantees one every 10 ms,
    // so `done` and the bound are rechecked at least that often.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void Spend(std::chrono::milliseconds time) {
  QElapsedTimer clock;
  clock.start();
  // The condition turns true after `time`, and the extra second keeps the bound from ending the
  // wait first.
  WaitUntil([&] { return clock.hasExpired(time.count()); }, time + 1s);
}

Reply Press(std::string text, QMessageBox::StandardButton button) {
  Reply reply{Reply::Kind::Message, text, {}, "press a button in \"" + text + "\""};
  reply.act = [button, text](QWidget& widget) {
    // The static_cast holds because look() runs `act` only after Matches() has found a QMessageBox
    // for a Message reply.
    QAbstractButton* target = static_cast<QMessageBox&>(widget).button(button);
    if (target == nullptr) {
      // A missing button fails the test but still closes the box, so the command under test
      // returns.
      ADD_FAILURE() << "\"" << text << "\" has no such button";
      Dismiss(widget);
      return;
    }
    QTest::mouseClick(target, Qt::LeftButton);
  };
  return reply;
}

Reply Type(std::string caption, std::string answer) {
  Reply reply{Reply::Kind::Input, caption, {}, "type \"" + answer + "\" in \"" + caption + "\""};
  reply.act = [answer](QWidget& widget) {
    QLineEdit& edit = EditOf(widget);
    TypeOver(edit, answer);
    QTest::keyClick(&edit, Qt::Key_Return);
  };
  return reply;
}

Reply Accept(std::string caption) {
  Reply reply{Reply::Kind::Input, caption, {}, "press Enter in \"" + caption + "\""};
  reply.act = [](QWidget& widget) { QTest::keyClick(&EditOf(widget), Qt::Key_Return); };
  return reply;
}

Reply Cancel(std::string caption) {
  Reply reply{Reply::Kind::Input, caption, {}, "press Escape in \"" + caption + "\""};
  reply.act = [](QWidget& widget) { QTest::keyClick(&EditOf(widget), Qt::Key_Escape); };
  return reply;
}

Reply ChooseFile(std::string caption, std::string name) {
  Reply reply{Reply::Kind::File, caption, {}, "choose \"" + name + "\" in \"" + caption + "\""};
  reply.act = [name](QWidget& widget) {
    auto& dialog = static_cast<QFileDialog&>(widget);
    // "fileNameEdit" and "buttonBox" are object names in Qt's own non-native file dialog. EditOf
    // throws when the name field is absent.
    TypeOver(EditOf(dialog, "fileNameEdit"), name);
    // Typing a name that exists opens the completer's list; a person closes
    // it before clicking the dialog's button.
    if (QWidget* list = QApplication::activePopupWidget()) QTest::keyClick(list, Qt::Key_Escape);
    auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
    // A save dialog is confirmed with its Save button and an open dialog with Open; no button box
    // means no button.
    QPushButton* confirm = buttons == nullptr ? nullptr
                           : dialog.acceptMode() == QFileDialog::AcceptSave
                               ? buttons->button(QDialogButtonBox::Save)
                               : buttons->button(QDialogButtonBox::Open);
    if (confirm == nullptr) {
      ADD_FAILURE() << "the file dialog has no button to confirm";
      Dismiss(widget);
      return;
    }
    QTest::mouseClick(confirm, Qt::LeftButton);
  };
  return reply;
}

Reply CancelFile(std::string caption) {
  Reply reply{Reply::Kind::File, caption, {}, "press Escape in \"" + caption + "\""};
  reply.act = [](QWidget& widget) { QTest::keyClick(&widget, Qt::Key_Escape); };
  return reply;
}

Person::Person() {
  // The timer fires in whatever event loop is running, including a dialog's exec() loop. That is
  // how a box gets answered while the code that opened it still waits.
  QObject::connect(&eyes_, &QTimer::timeout, this, [this] { look(); });
  eyes_.start(10);
}

void Person::will(std::vector<Reply> replies) {
  for (Reply& reply : replies) replies_.push_back(std::move(reply));
}

bool Person::done() const {
  return replies_.empty() && QApplication::activeModalWidget() == nullptr;
}

std::string Person::transcript() const {
  std::string text = "boxes seen:";
  for (const std::string& box : seen_) text += "\n  " + box;
  for (const Reply& reply : replies_) text += "\n  still to do: " + reply.what;
  return text;
}

void Person::look() {
  QWidget* modal = QApplication::activeModalWidget();
  // A box is answered once; one that is still closing is no new box.
  if (modal == nullptr || modal == answered_.data() || !modal->isVisible()) return;
  // The QPointer turns null when the box is deleted, so a later box at the same address is not
  // mistaken for this one.
  answered_ = modal;
  seen_.push_back(Describe(*modal));
  // After one unexpected box, every later box is only recorded and dismissed.
  if (givingUp_) {
    Dismiss(*modal);
    return;
  }
  if (replies_.empty() || !Matches(replies_.front(), *modal)) {
    ADD_FAILURE() << "unexpected box \"" << seen_.back() << "\"; " << transcript();
    givingUp_ = true;
    Dismiss(*modal);
    return;
  }
  // The reply leaves the queue before `act` runs. Its click may open the command's next box, whose
  // nested loop calls look() again, and that call must find the next reply at the front.
  Reply reply = std::move(replies_.front());
  replies_.pop_front();
  reply.act(*modal);
}

// Members are built in declaration order: dir, settingsFile (environment set here), person,
// previousFolder_ (folder entered), then platform_, unit_, form_ and window. So the instrument and
// the settings see the test's environment from the start.
WindowTest::WindowTest()
    : settingsFile(PrepareEnvironment(dir)),
      previousFolder_(EnterFolder(dir.path())),
      unit_(platform_, LinkedDriver(), settingsFile),
      form_(unit_),
      window(form_, platform_) {}

WindowTest::~WindowTest() {
  // Any box still open is dismissed at Person's next look, and the wait gives it up to 5 s to
  // close.
  person.giveUp();
  WaitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 5s);
  // As at program end: the instrument is shut down unless that happened.
  platform_.runExitHooks();
  window.hide();
  // The program's end asks every event loop to end, and until the
  // application's own loop has run again each box would close as it opens.
  QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
  // Returns once the posted exit runs, after one pass of the application's own loop.
  QApplication::exec();
  // The error_code overload turns a folder that cannot be entered again into an ignored error
  // instead of an exception from the destructor.
  std::error_code ignored;
  std::filesystem::current_path(previousFolder_, ignored);
}

void WindowTest::start() {
  window.show();
  // Blue in the grabbed client area means the live trace has been drawn at least once.
  ASSERT_TRUE(WaitUntil([this] { return BluePixels(clientImage()) > 0; }))
      << "no live trace appeared";
}

void WindowTest::choose(const QString& menu, const QString& item) {
  // Posted with a zero-delay timer so that choose() returns, and the click, with any box it opens,
  // runs inside the test's next WaitUntil().
  QTimer::singleShot(0, &window, [this, menu, item] {
    QMenuBar* bar = window.menuBar();
    for (QAction* top : bar->actions()) {
      if (top->text() != menu) continue;
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
      QMenu* popup = top->menu();
      if (!WaitUntil([popup] { return popup->isVisible(); }, 5s)) {
        ADD_FAILURE() << "the menu " << Utf8(menu) << " did not open";
        return;
      }
      for (QAction* entry : popup->actions()) {
        if (entry->text() != item) continue;
        // The command runs inside this click, its boxes too.
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(entry).center());
        return;
      }
      ADD_FAILURE() << "no item " << Utf8(item) << " in " << Utf8(menu);
      // When no item matches, the open popup is closed so later keys and clicks reach the window.
      popup->hide();
      return;
    }
    ADD_FAILURE() << "no menu " << Utf8(menu);
  });
}

void WindowTest::typeKeys(std::vector<QKeyCombination> keys) {
  QTimer::singleShot(0, &window, [this, keys] {
    // Keys need the window to be active, and activation does not happen at once, hence the wait.
    window.activateWindow();
    if (!WaitUntil([this] { return QApplication::activeWindow() == &window; }, 5s)) {
      ADD_FAILURE() << "the window did not become active";
      return;
    }
    for (const QKeyCombination key : keys) {
      // After Alt+F the menu's popup is the active popup, so the following keys reach it and
      // select by access key.
      QWidget* target = QApplication::activePopupWidget();
      // A command the key starts runs inside this call, its boxes too.
      QTest::keyClick(target != nullptr ? target : &window, key.key(), key.keyboardModifiers());
    }
  });
}

::testing::AssertionResult WindowTest::answered() {
  // On a timeout the person gives up, so any remaining boxes close and the test can finish.
  if (WaitUntil([this] { return person.done(); })) return ::testing::AssertionSuccess();
  person.giveUp();
  return ::testing::AssertionFailure() << person.transcript();
}

std::filesystem::path WindowTest::recordSeries(const std::string& name, const std::string& count) {
  // The replies come in the order Start EP asks its questions: `count` is typed in the first box
  // and both delays keep their defaults.
  person.will({
      Type("Select number of Episodes (1=Continuous)", count),
      Accept("Select delay between Episodes (minutes)"),
      Accept("Select delay between Episodes (ms)"),
      Press("Enable operator prompt before each capture ?", QMessageBox::No),
      Press("Suppress graph display ?", QMessageBox::No),
      ChooseFile("Save Episodic spectra to file...", name),
      Press("Ready to start...", QMessageBox::Yes),
      Press("Episode completed.", QMessageBox::Ok),
  });
  choose("&File", "Start &EP");
  EXPECT_TRUE(answered());
  // The record lands in the current folder, which is dir, under the chosen name with ".EP1" added,
  // so "run" gives dir/run.EP1.
  return dir / PathFromUtf8(name + ".EP1");
}

QImage WindowTest::clientImage() { return window.centralWidget()->grab().toImage(); }

std::vector<std::string> WindowTest::driverCalls() const {
  std::vector<std::string> calls;
  std::ifstream log(dir / "calls.log");
  for (std::string line; std::getline(log, line);) {
    // Each line is cut at " = ", so a call compares by its call text alone, such as
    // "DriverClose()". A missing log gives no calls.
    calls.push_back(line.substr(0, line.find(" = ")));
  }
  return calls;
}

int BluePixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    // Only the exact colour rgb(0,0,255) counts.
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == qRgb(0, 0, 255) ? 1 : 0;
  }
  return count;
}

std::string Contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Binary mode keeps CR LF as written. A file that cannot be opened gives an empty string.
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> CrLfLines(const std::filesystem::path& file) {
  const std::string text = Contents(file);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // For example, "a\r\nb\r\n" gives {"a", "b"}, and an empty file gives no lines and no failure.
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      // Text after the last CR LF is reported and dropped.
      ADD_FAILURE() << file << " does not end its last line with CR LF";
      break;
    }
    std::string line = text.substr(start, end - start);
    // A lone CR or LF inside a line means another kind of line end was used.
    if (line.find_first_of("\r\n") != std::string::npos) {
      ADD_FAILURE() << file << ": a line end other than CR LF";
    }
    lines.push_back(std::move(line));
    start = end + 2;
  }
  return lines;
}

}  // namespace razezi::e2e
