#include <QApplication>
#include <QMessageBox>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>

#include "app/form.h"
#include "app/qt/main_window.h"
#include "app/qt/qt_platform.h"
#include "app/qt/termination_signals.h"
#include "calibration/settings_location.h"
#include "core/unit.h"
#include "driver/driver.h"
#include "platform/file_size_limit.h"
#include "platform/start_folder.h"
#include "platform/version.h"

int main(int argc, char** argv) {
  // Answered before the toolkit starts, so that it needs no display.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "razezi " << razezi::Version << '\n';
    return EXIT_SUCCESS;
  }
  razezi::LetWritesPastTheFileSizeLimitFail();
  QApplication application(argc, argv);
  // The window's close handler ends the program itself; the toolkit must not
  // also count the last window closed, or a box that outlives it, as an end.
  QApplication::setQuitOnLastWindowClosed(false);
  try {
    razezi::LeaveTheInstallationFolder();
    TerminationSignals terminationSignals;
    QtPlatform platform;
    razezi::Driver& driver = razezi::LinkedDriver();
    razezi::Unit unit(platform, driver, razezi::SettingsFilePath(driver));
    razezi::TForm1 form(unit);
    MainWindow Form1(form, platform);
    Form1.show();
    const int status = QApplication::exec();
    // After the event loop and while the window and its timer still exist.
    platform.runExitHooks();
    return Form1.behaviour().exitStatus(status);
  } catch (const std::exception& failure) {
    // Mostly before the window: a program started from the desktop's menu
    // has no terminal to tell it on.
    std::cerr << "razezi: " << failure.what() << '\n';
    QMessageBox::critical(nullptr, QStringLiteral("RaZezi"),
                          QString::fromStdString(failure.what()));
    return EXIT_FAILURE;
  }
}
