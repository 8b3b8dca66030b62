// The window and the platform on Qt's offscreen platform, with the scripted
// driver behind the real form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "measurement/utc_time.h"
#include "scripted_window.h"

namespace {

using razezi::BoxType;
using razezi::Button;

// Runs `step` inside the application's event loop and returns the loop's
// status once something ends it. A loop that nothing ends fails the test
// instead of hanging it.
int RunUntilExit(const std::function<void()>& step) {
  constexpr int NeverEnded = 99;
  QTimer bound;
  bound.setSingleShot(true);
  QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(NeverEnded); });
  bound.start(20'000);
  QTimer::singleShot(0, step);
  return QApplication::exec();
}

// Handles the modal widget that the code under test opens next, once it is
// on the screen.
template <typename Widget>
void WhenOpen(std::function<void(Widget&)> handle) {
  QTimer::singleShot(0, [handle] {
    auto* widget = qobject_cast<Widget*>(QApplication::activeModalWidget());
    ASSERT_NE(widget, nullptr) << "no modal box open";
    handle(*widget);
  });
}

void PressKey(QWidget& widget, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &press);
}

class QtWindowTest : public testing::Test, protected razezi::e2e::ScriptedWindow {
protected:
  // The driver calls other than reads: ticks read whenever they come.
  std::vector<std::string> callsBesidesReads() const {
    std::vector<std::string> calls;
    for (const std::string& call : driver.calls()) {
      if (call != "DriverReadScan(1)") calls.push_back(call);
    }
    return calls;
  }

  // Shows the window and lets its first activation run.
  void showWindow() {
    window.show();
    QCoreApplication::processEvents();
  }
};

TEST_F(QtWindowTest, FormAsTheProgramDefinesIt) {
  EXPECT_EQ(window.windowTitle(), "RaZezi");
  EXPECT_EQ(window.pos(), QPoint(200, 108));
  EXPECT_TRUE(window.timer().enabled());
  EXPECT_EQ(window.timer().interval(), 250);

  std::vector<std::string> menu;
  for (QAction* top : window.menuBar()->actions()) {
    menu.push_back(top->text().toStdString());
    for (QAction* item : top->menu()->actions()) menu.push_back("  " + item->text().toStdString());
  }
  EXPECT_EQ(menu, (std::vector<std::string>{"&File",
                                            "  &Save",
                                            "  Expor&t Spectrum...",
                                            "  Start &EP",
                                            "  Stop E&P",
                                            "  &Convert EP",
                                            "  &Exit",
                                            "&Setup",
                                            "  Unit Cal Coefficients",
                                            "  Calibrate from &Lamp...",
                                            "  Scan &Time...",
                                            "  &Auto Scan Time",
                                            "&Measure",
                                            "  Take &Dark",
                                            "  No dark in force",
                                            "  Take &Reference",
                                            "  No reference in force",
                                            "  C&lear Dark and Reference",
                                            "  &Counts",
                                            "  Dark-c&orrected",
                                            "  &Transmittance / reflectance %",
                                            "  &Absorbance",
                                            "  Average &Scans...",
                                            "  S&moothing...",
                                            "  A&xes"}));

  showWindow();
  EXPECT_EQ(window.centralWidget()->size(), QSize(528, 317));
  EXPECT_EQ(window.surface().clientWidth(), 528);
  EXPECT_EQ(window.surface().clientHeight(), 317);
}

// The items under Take Dark and Take Reference only inform: disabled, their
// caption following the dark and reference in force after every event.
TEST_F(QtWindowTest, TheMeasureMenuTellsTheDarkInForce) {
  showWindow();
  QAction* info = nullptr;
  for (QAction* top : window.menuBar()->actions()) {
    for (QAction* item : top->menu()->actions()) {
      if (item->text() == "No dark in force") info = item;
    }
  }
  ASSERT_NE(info, nullptr);
  EXPECT_FALSE(info->isEnabled());

  razezi::StoredSpectrum dark;
  dark.settings.scanTimeMs = 250;
  dark.settings.scans = 16;
  dark.settings.takenUtc = razezi::UtcTimeText(std::chrono::system_clock::now());
  unit.measurement->dark = dark;
  window.behaviour().localeChanged();
  EXPECT_TRUE(info->text().startsWith("Dark in force: ")) << info->text().toStdString();
  EXPECT_TRUE(info->text().endsWith(", 250 ms, N 16")) << info->text().toStdString();
  EXPECT_FALSE(info->isEnabled());
}

// The place and size the window had when it closed are where the next start
// puts it, kept on the screen.
TEST_F(QtWindowTest, TheNextStartPutsTheWindowWhereItClosed) {
  showWindow();
  window.move(300, 150);
  window.resize(700, 420);
  EXPECT_EQ(RunUntilExit([this] { window.close(); }), 0);

  const std::string closed = [this] {
    std::ifstream in(unit.settingsFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  EXPECT_NE(closed.find("WindowLeft=300\r\nWindowTop=150\r\n"), std::string::npos) << closed;

  const struct {
    std::string file;
    QPoint pos;
  } cases[] = {
      {closed, QPoint(300, 150)},
      // Off the one screen, 800 by 600: moved onto it.
      {"[Session]\r\nWindowLeft=9000\r\nWindowTop=-5000\r\nWindowWidth=700\r\n"
       "WindowHeight=420\r\n",
       QPoint(100, 0)},
  };
  for (const auto& c : cases) {
    std::ofstream(unit.settingsFile, std::ios::binary) << c.file;
    razezi::Unit next{platform, driver, unit.settingsFile};
    razezi::TForm1 nextForm{next};
    MainWindow nextWindow{nextForm, platform};
    EXPECT_EQ(nextWindow.pos(), c.pos);
    EXPECT_EQ(nextWindow.size(), QSize(700, 420));
  }
  platform.attach(&window);
}

TEST_F(QtWindowTest, FirstShowingIsOneActivation) {
  showWindow();
  // The window system's notice of the same activation, whenever it comes,
  // must not run the handler again: that would put the timer back to 4 ms.
  window.timer().setInterval(250);
  QEvent activate(QEvent::WindowActivate);
  QCoreApplication::sendEvent(&window, &activate);
  QCoreApplication::processEvents();

  EXPECT_EQ(window.timer().interval(), 250);
  EXPECT_EQ(callsBesidesReads(),
            (std::vector<std::string>{"DriverOpen()", "DriverSetMode(0)", "DriverSetScanTime(100)",
                                      "DriverConfigure(5, 4, 1)"}));
  EXPECT_TRUE(window.timer().enabled());
}

// Keeps every notice of activation from the window, as a window system
// without a window manager never sends one.
class NoActivation final : public QObject {
  bool eventFilter(QObject*, QEvent* event) override {
    return event->type() == QEvent::WindowActivate;
  }
};

TEST_F(QtWindowTest, FirstShowingActivatesAlsoWithoutFocus) {
  NoActivation noActivation;
  window.installEventFilter(&noActivation);
  showWindow();
  EXPECT_EQ(callsBesidesReads().size(), 4u) << "the instrument was not started";
  EXPECT_EQ(window.timer().interval(), 4);
}

TEST_F(QtWindowTest, ActivationAfterLosingItRunsTheHandlerAgain) {
  showWindow();
  window.timer().setInterval(250);
  QEvent deactivate(QEvent::WindowDeactivate);
  QEvent activate(QEvent::WindowActivate);
  QCoreApplication::sendEvent(&window, &deactivate);
  QCoreApplication::sendEvent(&window, &activate);

  EXPECT_EQ(window.timer().interval(), 4);
  EXPECT_EQ(callsBesidesReads().size(), 4u) << "the instrument is opened once";
}

TEST_F(QtWindowTest, ClosingShutsDownAndEndsTheEventLoop) {
  showWindow();
  EXPECT_EQ(RunUntilExit([this] { window.close(); }), 0);
  EXPECT_EQ(driver.calls().back(), "DriverClose()");
  EXPECT_FALSE(window.timer().enabled());
}

TEST_F(QtWindowTest, ExitHooksRunMostRecentFirstAndOnce) {
  std::vector<int> ran;
  platform.installExitHook([&] { ran.push_back(1); });
  platform.installExitHook([&] { ran.push_back(2); });
  platform.runExitHooks();
  platform.runExitHooks();
  EXPECT_EQ(ran, (std::vector<int>{2, 1}));
}

TEST_F(QtWindowTest, TimerIntervalLeavesAStoppedTimerStopped) {
  window.timer().stop();
  window.timer().setInterval(4);
  EXPECT_FALSE(window.timer().enabled());
  EXPECT_EQ(window.timer().interval(), 4);
}

TEST_F(QtWindowTest, MessageBoxShowsCaptionIconAndLines) {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  WhenOpen<QMessageBox>([&](QMessageBox& box) {
    title = box.windowTitle();
    text = box.text();
    icon = box.icon();
    box.button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(platform.messageBox(BoxType::Error,
                                "Hardware Interface Problem...\r2. Restart Windows.", Button::Ok),
            Button::Ok);
  EXPECT_EQ(title, "RaZezi");
  EXPECT_EQ(text, "Hardware Interface Problem...\n2. Restart Windows.");
  EXPECT_EQ(icon, QMessageBox::Critical);
}

enum class Answer { Escape, Enter, CloseBox, ClickNo, ClickIgnore };

struct BoxCase {
  Button buttons;
  Answer answer;
  Button expected;
};

TEST_F(QtWindowTest, MessageBoxReturnsTheButtonTheAnswerStandsFor) {
  const BoxCase cases[] = {
      {Button::Ok, Answer::Escape, Button::Ok},
      {Button::Ok, Answer::CloseBox, Button::Ok},
      {Button::Yes | Button::Cancel, Answer::Escape, Button::Cancel},
      {Button::Yes | Button::Cancel, Answer::CloseBox, Button::Cancel},
      {Button::Yes | Button::Cancel, Answer::Enter, Button::Yes},
      {Button::Yes | Button::No, Answer::Escape, Button::No},
      {Button::Yes | Button::No, Answer::Enter, Button::Yes},
      {Button::No | Button::Ok, Answer::Escape, Button::No},
      {Button::No | Button::Ok, Answer::Enter, Button::Ok},
      {Button::No | Button::Ok, Answer::ClickNo, Button::No},
      // Neither Retry nor Ignore stands for Escape: the box ends without an
      // answer, which the scan cycle treats apart from both.
      {Button::Retry | Button::Ignore, Answer::Escape, Button::None},
      {Button::Retry | Button::Ignore, Answer::CloseBox, Button::None},
      {Button::Retry | Button::Ignore, Answer::Enter, Button::Retry},
      {Button::Retry | Button::Ignore, Answer::ClickIgnore, Button::Ignore},
  };
  for (const BoxCase& c : cases) {
    WhenOpen<QMessageBox>([answer = c.answer](QMessageBox& box) {
      switch (answer) {
        case Answer::Escape:
          PressKey(box, Qt::Key_Escape);
          break;
        case Answer::Enter:
          PressKey(box, Qt::Key_Return);
          break;
        case Answer::CloseBox:
          box.close();
          break;
        case Answer::ClickNo:
          box.button(QMessageBox::No)->click();
          break;
        case Answer::ClickIgnore:
          box.button(QMessageBox::Ignore)->click();
          break;
      }
    });
    EXPECT_EQ(platform.messageBox(BoxType::Confirmation, "?", c.buttons), c.expected)
        << "buttons " << static_cast<int>(c.buttons) << ", answer " << static_cast<int>(c.answer);
    ASSERT_EQ(QApplication::activeModalWidget(), nullptr) << "the box is still open";
  }
}

TEST_F(QtWindowTest, InputBoxTellsACancelFromAnAnswer) {
  struct Case {
    bool confirm;
    std::optional<std::string> expected;
  };
  for (const Case& c : {Case{true, "12"}, Case{false, std::nullopt}}) {
    QString caption, prompt;
    WhenOpen<QInputDialog>([&, confirm = c.confirm](QInputDialog& box) {
      caption = box.windowTitle();
      prompt = box.labelText();
      box.setTextValue("12");
      confirm ? box.accept() : box.reject();
    });
    EXPECT_EQ(platform.inputQuery("Episodes", "Number of episodes", "5"), c.expected);
    EXPECT_EQ(caption, "Episodes");
    EXPECT_EQ(prompt, "Episodes\nNumber of episodes");
  }
}

// The Start EP questions are only their captions: in a box 200 pixels wide a
// window manager cut them to "Select… uous)", "Select…nutes)" and
// "Select…s (ms)". The box shows the question inside too, and is wide
// enough for the caption in a bold title font beside the title bar's buttons.
TEST_F(QtWindowTest, InputBoxShowsItsWholeCaption) {
  struct Case {
    const char* caption;
    const char* prompt;
    const char* label;
  } cases[] = {
      {"Select number of Episodes (1=Continuous)", "0",
       "Select number of Episodes (1=Continuous)\n0"},
      {"Select delay between Episodes (minutes)", "", "Select delay between Episodes (minutes)"},
      {"Select delay between Episodes (ms)", "", "Select delay between Episodes (ms)"},
      {"Average Scans", "Number of complete scans each spectrum averages",
       "Average Scans\nNumber of complete scans each spectrum averages"},
  };
  for (const Case& c : cases) {
    QString label;
    int width = 0;
    int captionWidth = 0;
    int labelSlack = 0;  // the label's width beyond what its text needs
    int buttonRoom = 0;
    WhenOpen<QInputDialog>([&](QInputDialog& box) {
      label = box.labelText();
      width = box.width();
      QFont bold = box.font();
      bold.setBold(true);
      captionWidth = QFontMetrics(bold).horizontalAdvance(QString::fromUtf8(c.caption));
      buttonRoom = 3 * QFontMetrics(bold).height();
      const QLabel* shown = box.findChild<QLabel*>();
      labelSlack = shown != nullptr ? shown->width() - shown->sizeHint().width() : -1;
      box.reject();
    });
    platform.inputQuery(c.caption, c.prompt, "0");
    EXPECT_EQ(label, c.label);
    EXPECT_GE(width, captionWidth + buttonRoom) << c.caption;
    EXPECT_GE(labelSlack, 0) << c.caption << ": the label is cut";
  }
}

}  // namespace
