#pragma once

// One QApplication on Qt's offscreen platform for the whole test program,
// made before the first test and ended after the last. Including this
// header registers it.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace razezi::e2e {

class QtEnvironment final : public testing::Environment {
public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QApplication>(argc_, argv_);
    // As the program entry has it: the window's close handler ends the
    // program, not the last window closing.
    QApplication::setQuitOnLastWindowClosed(false);
  }
  void TearDown() override { app_.reset(); }

private:
  int argc_ = 1;
  char name_[8] = "razezi";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

// One registration, however many files of the test program include this.
inline testing::Environment* const QtTestEnvironment =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace razezi::e2e
