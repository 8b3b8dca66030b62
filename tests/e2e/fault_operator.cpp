// A user at the keyboard, linked into the program beside its own entry: once
// the toolkit is up it works through the steps in RAZEZI_TEST_OPERATOR, one
// per line, the way a user would, choosing menu items only while no box is
// open and answering each box or dialog only once it is on the screen. Every
// box it sees and every step it takes go to RAZEZI_TEST_OPERATOR_LOG, a line
// each, as they happen. Without the variable it does nothing at all.
//
// Steps:
//   menu CAPTION    choose the menu item CAPTION ("Start &EP")
//   type TEXT       answer the next input box with TEXT
//   accept          answer the next input box with the text it offers
//   press BUTTON    press BUTTON (Ok, Yes, No, Cancel, Retry, Ignore) in the
//                   next message box
//   save PATH       choose PATH in the next file dialog
//   wait MS         do nothing for MS milliseconds
//
// Log lines: "message TEXT" (line breaks as "|"), "input CAPTION",
// "dialog TITLE", "did STEP".
#include <fcntl.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace {

constexpr int PollMs = 5;

class Operator final : public QObject {
public:
  Operator(const char* script, const char* log) : QObject(QCoreApplication::instance()) {
    if (log != nullptr) log_ = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    std::string text = script;
    for (std::size_t start = 0; start <= text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      if (end > start) steps_.push_back(QString::fromStdString(text.substr(start, end - start)));
      start = end + 1;
    }
    QObject::connect(&poll_, &QTimer::timeout, this, [this] { look(); });
    poll_.start(PollMs);
  }
  ~Operator() override {
    if (log_ >= 0) ::close(log_);
  }

private:
  void write(const QString& line) {
    const QByteArray bytes = (line + '\n').toUtf8();
    if (log_ >= 0) [[maybe_unused]]
      const ssize_t n = ::write(log_, bytes.data(), bytes.size());
  }

  // Logs each box once, then takes the next step if it fits what is open.
  void look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && std::find(seen_.begin(), seen_.end(), modal) == seen_.end()) {
      seen_.push_back(modal);
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        write("message " + QString(box->text()).replace('\n', '|'));
      } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
        write("input " + input->windowTitle());
      } else {
        write("dialog " + modal->windowTitle());
      }
    }
    if (steps_.empty()) return;
    const QString step = steps_.front();
    const QString verb = step.section(' ', 0, 0);
    const QString argument = step.section(' ', 1);
    if (verb == "menu") {
      if (modal != nullptr || !windowReady()) return;
      for (QAction* action : window_->findChildren<QAction*>()) {
        if (action->text() == argument) {
          done(step);
          // Queued: the command's boxes run their own loops, which this
          // poll must not sit inside.
          QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
          return;
        }
      }
      write("no menu item " + argument);
      steps_.clear();
    } else if (verb == "type" || verb == "accept") {
      auto* input = qobject_cast<QInputDialog*>(modal);
      if (input == nullptr || !input->isVisible()) return;
      if (verb == "type") input->setTextValue(argument);
      done(step);
      input->accept();
    } else if (verb == "press") {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (box == nullptr || !box->isVisible()) return;
      const QMessageBox::StandardButton which = ButtonNamed(argument);
      if (QAbstractButton* button = box->button(which)) {
        done(step);
        button->click();
      }
    } else if (verb == "wait") {
      if (!waitingSince_.isValid()) {
        waitingSince_.start();
      } else if (waitingSince_.elapsed() >= argument.toLongLong()) {
        waitingSince_.invalidate();
        done(step);
      }
    } else if (verb == "save") {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (dialog == nullptr || !dialog->isVisible()) return;
      dialog->selectFile(argument);
      done(step);
      // The dialog's own accept() checks the name as a click on Save does.
      static_cast<QDialog*>(dialog)->accept();
    } else {
      write("unknown step " + step);
      steps_.clear();
    }
  }

  void done(const QString& step) {
    write("did " + step);
    steps_.pop_front();
  }

  // The main window is up and its first activation, which opens the
  // instrument, has run: the program's queued start-up comes before this
  // poll's first look, so one look with the window visible is enough.
  bool windowReady() {
    if (window_ == nullptr) {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<QMainWindow*>(widget); main && main->isVisible()) {
          window_ = main;
          return false;
        }
      }
      return false;
    }
    return true;
  }

  static QMessageBox::StandardButton ButtonNamed(const QString& name) {
    if (name == "Ok") return QMessageBox::Ok;
    if (name == "Yes") return QMessageBox::Yes;
    if (name == "No") return QMessageBox::No;
    if (name == "Cancel") return QMessageBox::Cancel;
    if (name == "Retry") return QMessageBox::Retry;
    if (name == "Ignore") return QMessageBox::Ignore;
    return QMessageBox::NoButton;
  }

  QTimer poll_;
  QElapsedTimer waitingSince_;
  std::deque<QString> steps_;
  std::vector<QPointer<QWidget>> seen_;
  QPointer<QMainWindow> window_;
  int log_ = -1;
};

void StartOperator() {
  const char* script = std::getenv("RAZEZI_TEST_OPERATOR");
  if (script == nullptr) return;
  // The application owns it and deletes it when the toolkit goes.
  new Operator(script, std::getenv("RAZEZI_TEST_OPERATOR_LOG"));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartOperator)
