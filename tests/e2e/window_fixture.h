#pragma once

// The real window as a user meets it, in the test's own process: MainWindow,
// QtPlatform and TForm1 over the linked virtual instrument, on Qt's
// offscreen platform. A Person answers Qt's own boxes and dialogs with the
// mouse and the keyboard as they come up.
#include <gtest/gtest.h>

#include <QImage>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/form.h"
#include "app/qt/main_window.h"
#include "app/qt/qt_platform.h"
#include "core/unit.h"
#include "temp_dir.h"

class QWidget;

namespace razezi::e2e {

using namespace std::chrono_literals;

// Generous for a loaded machine and a sanitizer build: a scan every 100 ms.
constexpr auto Bound = 30s;

// Runs the event loop, nested boxes included, until `done` holds or `bound`
// has passed; true when it holds.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = Bound);
// Runs the event loop for `time`, whatever happens.
void Spend(std::chrono::milliseconds time);

// What a person does with the next box or dialog that comes up.
struct Reply {
  enum class Kind { Message, Input, File };
  Kind kind = Kind::Message;
  // Message box: a part of its text. Input box and file dialog: the caption.
  std::string expected;
  std::function<void(QWidget&)> act;
  std::string what;  // for the test's messages
};

// Clicks `button` of the message box whose text contains `text`.
Reply Press(std::string text, QMessageBox::StandardButton button);
// Types `answer` over the input box's text and presses Enter.
Reply Type(std::string caption, std::string answer);
// Presses Enter on the input box's default text.
Reply Accept(std::string caption);
// Presses Escape in the input box.
Reply Cancel(std::string caption);
// Types `name` into the file dialog's name field and clicks its Save or
// Open button.
Reply ChooseFile(std::string caption, std::string name);
// Presses Escape in the file dialog.
Reply CancelFile(std::string caption);

// Looks at the screen every few milliseconds and answers the modal box or
// dialog on top with the next reply. A box it does not expect is a test
// failure; it then closes every box it meets, so that the code under test
// returns and the test ends instead of hanging.
class Person final : public QObject {
public:
  Person();
  void will(std::vector<Reply> replies);
  // Every reply given, and no box open any more.
  bool done() const;
  // Every box seen, as "caption | text".
  const std::vector<std::string>& seen() const { return seen_; }
  std::string transcript() const;
  void giveUp() { givingUp_ = true; }

private:
  void look();

  QTimer eyes_;
  std::deque<Reply> replies_;
  QPointer<QWidget> answered_;
  std::vector<std::string> seen_;
  bool givingUp_ = false;
};

// The window with the linked virtual instrument, its settings in a folder
// of the test's own and the test's folder as the current folder, where the
// program writes "spectrum.dat". Every driver call goes to a log.
class WindowTest : public testing::Test {
protected:
  WindowTest();
  ~WindowTest() override;

  // Shows the window and waits for its first live trace.
  void start();
  // Opens `menu` on the menu bar with the mouse and clicks `item`. Returns at
  // once: what the item starts runs in the event loop, boxes and all.
  void choose(const QString& menu, const QString& item);
  // Types `keys` one after the other as a person does: each goes to the menu
  // that is open, or else to the window. Returns at once, like choose().
  void typeKeys(std::vector<QKeyCombination> keys);
  // Runs the event loop until the person has given every reply and every box
  // is closed; a failure when that does not come.
  ::testing::AssertionResult answered();
  // Start EP through the menu: `count` episodes with no delay, no operator
  // prompt, the graph shown, into the file chosen as `name`; returns the
  // record file once the series has completed.
  std::filesystem::path recordSeries(const std::string& name, const std::string& count);

  // The client area as the window shows it.
  QImage clientImage();
  // Driver calls, one a line, as the virtual instrument logged them.
  std::vector<std::string> driverCalls() const;
  Unit& unit() { return unit_; }
  QtPlatform& platform() { return platform_; }

  test::TempDir dir;
  std::filesystem::path settingsFile;
  Person person;

private:
  std::filesystem::path previousFolder_;
  QtPlatform platform_;
  Unit unit_;
  TForm1 form_;

protected:
  MainWindow window;
};

// Pixels of the trace's blue.
int BluePixels(const QImage& image);
// The file's bytes.
std::string Contents(const std::filesystem::path& file);
// The file's lines without their line ends, which must all be CR LF.
std::vector<std::string> CrLfLines(const std::filesystem::path& file);

}  // namespace razezi::e2e
