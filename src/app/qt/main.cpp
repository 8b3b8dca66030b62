#include <QApplication>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "app/form.h"
#include "app/qt/main_window.h"
#include "app/qt/qt_platform.h"
#include "app/qt/termination_signals.h"
#include "calibration/settings_location.h"
#include "core/unit.h"
#include "driver/driver.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // The window's close handler ends the program itself; the toolkit must not
  // also count the last window closed, or a box that outlives it, as an end.
  QApplication::setQuitOnLastWindowClosed(false);
  try {
    TerminationSignals terminationSignals;
    QtPlatform platform;
    razezi::Unit unit(platform, razezi::LinkedDriver(), razezi::SettingsFilePath());
    razezi::TForm1 form(unit);
    MainWindow Form1(form, platform);
    Form1.show();
    const int status = QApplication::exec();
    // After the event loop and while the window and its timer still exist.
    platform.runExitHooks();
    return Form1.failed() ? EXIT_FAILURE : status;
  } catch (const std::exception& failure) {
    std::cerr << "razezi: " << failure.what() << '\n';
    return EXIT_FAILURE;
  }
}
