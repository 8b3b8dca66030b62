#include <windows.h>

#include <cstdlib>
#include <exception>

#include "app/form.h"
#include "app/win32/main_window.h"
#include "app/win32/message_box.h"
#include "app/win32/win32_platform.h"
#include "calibration/settings_location.h"
#include "core/floating_point_environment.h"
#include "core/unit.h"
#include "driver/driver.h"
#include "driver/library_search.h"
#include "platform/file_size_limit.h"
#include "platform/start_folder.h"

namespace {

int RunMessageLoop(const MainWindow& window) {
  MSG message;
  BOOL got;
  while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
    if (got == -1) return EXIT_FAILURE;
    if (TranslateAcceleratorW(window.handle(), window.accelerators(), &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
                   int /*show*/) {
  razezi::LimitLibrarySearch();
  // Before anything else computes, and kept by the runtime from here on.
  razezi::SetFloatingPointEnvironment();
  razezi::LetWritesPastTheFileSizeLimitFail();
  razezi::Driver* driver = nullptr;
  try {
    driver = &razezi::LinkedDriver();
  } catch (const std::exception& failure) {
    // The program cannot run without its driver: the box instead of a window.
    ShowMessageBox(nullptr, razezi::BoxType::Error, failure.what(), razezi::Button::Ok);
    return EXIT_FAILURE;
  }
  try {
    razezi::LeaveTheInstallationFolder();
    Win32Platform platform;
    razezi::Unit unit(platform, *driver, razezi::SettingsFilePath(*driver));
    razezi::TForm1 form(unit);
    MainWindow Form1(form, platform);
    Form1.show();
    const int status = RunMessageLoop(Form1);
    // After the message loop and while the window and its timer still exist.
    platform.runExitHooks();
    return Form1.behaviour().exitStatus(status);
  } catch (const std::exception& failure) {
    // Mostly before the window: a program started from Explorer has no
    // console to tell it on.
    ShowMessageBox(nullptr, razezi::BoxType::Error, failure.what(), razezi::Button::Ok);
    return EXIT_FAILURE;
  }
}
