// Work run off the GUI thread by the Qt platform, on Qt's offscreen
// platform: the event loop goes on meanwhile without taking input, the
// progress box waits a second before it shows, and a failure of the work
// comes back to the GUI thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/failure.h"
#include "scripted_window.h"

namespace {

using namespace std::chrono_literals;

// Waits on the worker thread for `done`, or gives up after a while so that
// a broken event loop fails the test instead of hanging it.
void WaitFor(const std::atomic<bool>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + 10s;
  while (!done && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(5ms);
}

QProgressDialog* VisibleProgressBox() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QProgressDialog*>(widget);
    if (box != nullptr && box->isVisible()) return box;
  }
  return nullptr;
}

class ClickCounter final : public QWidget {
public:
  using QWidget::QWidget;
  int clicks = 0;

protected:
  void mousePressEvent(QMouseEvent* /*event*/) override { ++clicks; }
};

class QtProgressTest : public testing::Test, protected razezi::e2e::ScriptedWindow {};

TEST_F(QtProgressTest, FailureOfTheWorkIsRethrownOnTheCallingThread) {
  std::thread::id workedOn;
  try {
    platform.runWithProgress("Converting", [&](razezi::ProgressReporter&) {
      workedOn = std::this_thread::get_id();
      throw razezi::IoError("Disk full");
    });
    ADD_FAILURE() << "nothing thrown";
  } catch (const razezi::IoError& failure) {
    EXPECT_STREQ(failure.what(), "Disk full");
  }
  EXPECT_NE(workedOn, std::this_thread::get_id());
}

TEST_F(QtProgressTest, TimersRunAndInputWaitsWhileTheWorkRuns) {
  std::atomic<int> ticks{0};
  std::atomic<bool> enough{false};
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (++ticks == 5) enough = true;
  });
  timer.start(10);
  ClickCounter target;
  QTimer::singleShot(0, [&] {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &press);
  });

  platform.runWithProgress("Converting", [&](razezi::ProgressReporter&) { WaitFor(enough); });

  EXPECT_TRUE(enough);
  EXPECT_EQ(target.clicks, 0);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &press);
  EXPECT_EQ(target.clicks, 1);
}

TEST_F(QtProgressTest, BoxThatATickOpensMeanwhileTakesItsAnswer) {
  std::atomic<bool> answered{false};
  QTimer::singleShot(10, [&] {
    QTimer::singleShot(50, [] {
      if (QWidget* box = QApplication::activeModalWidget()) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &enter);
      }
    });
    platform.messageBox(razezi::BoxType::Error, "Scan Timeout", razezi::Button::Ok);
    answered = true;
  });

  platform.runWithProgress("Converting", [&](razezi::ProgressReporter&) { WaitFor(answered); });

  EXPECT_TRUE(answered);
}

TEST_F(QtProgressTest, ProgressBoxShowsOnlyOnceTheWorkHasLastedASecond) {
  std::atomic<bool> seen{false};
  bool shownEarly = true;
  QString shownLate;
  QTimer::singleShot(500, [&] { shownEarly = VisibleProgressBox() != nullptr; });
  QTimer::singleShot(1400, [&] {
    if (QProgressDialog* box = VisibleProgressBox()) shownLate = box->labelText();
    seen = true;
  });

  platform.runWithProgress("Converting run.EP1", [&](razezi::ProgressReporter& progress) {
    progress.report(1, 2);
    WaitFor(seen);
  });

  EXPECT_FALSE(shownEarly);
  EXPECT_EQ(shownLate, "Converting run.EP1");
  EXPECT_EQ(VisibleProgressBox(), nullptr);
}

}  // namespace
