/*
 * Implements the platform on Win32 by calling the box, dialog and progress functions and the
 * attached main window's timer, surface and close. Most calls go through window(), which throws
 * logic_error when no window is attached, so they need attach first. Boxes and dialogs show the
 * window's drawing, then open over boxOwner's window. The decimal separator is read at
 * construction and again only on refreshDecimalSeparator.
 */
#include "app/win32/win32_platform.h"

#include <shellapi.h>

#include <stdexcept>
#include <utility>

#include "app/win32/file_dialog.h"
#include "app/win32/input_box.h"
#include "app/win32/main_window.h"
#include "app/win32/message_box.h"
#include "app/win32/progress_box.h"
#include "app/win32/report_box.h"
#include "app/win32/win32_event.h"
#include "platform/local_clock.h"
#include "platform/wide_text.h"

Win32Platform::Win32Platform() { refreshDecimalSeparator(); }

void Win32Platform::refreshDecimalSeparator() {
  wchar_t separator[8] = {};
  // The length counts the terminating null, so a one-character separator such as "," gives 2;
  // failure gives 0 and a longer separator more.
  const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
  // The number forms take one ASCII character; anything else keeps the point.
  decimalSeparator_ = length == 2 && separator[0] < 0x80 ? static_cast<char>(separator[0]) : '.';
}

MainWindow& Win32Platform::window() const {
  // Before attach, or after attach(nullptr).
  if (window_ == nullptr) throw std::logic_error("the main window does not exist");
  return *window_;
}

HWND Win32Platform::boxOwner() const {
  const HWND main = window().handle();
  // A modal dialog disables the main window; its last active popup is then that dialog, and with
  // none it is the main window itself.
  if (IsWindowEnabled(main)) return main;
  const HWND popup = GetLastActivePopup(main);
  return popup != nullptr ? popup : main;
}

razezi::Button Win32Platform::messageBox(razezi::BoxType type, std::string_view text,
                                         razezi::Button buttons) {
  window().showDrawing();
  return ShowMessageBox(boxOwner(), type, text, buttons);
}

razezi::Button Win32Platform::reportBox(std::string_view title, std::string_view text,
                                        razezi::Button buttons) {
  window().showDrawing();
  return ShowReportBox(boxOwner(), title, text, buttons);
}

std::optional<std::string> Win32Platform::inputQuery(std::string_view caption,
                                                     std::string_view prompt,
                                                     std::string_view defaultText) {
  window().showDrawing();
  return ShowInputBox(boxOwner(), caption, prompt, defaultText);
}

std::optional<std::string> Win32Platform::openFileDialog(const razezi::FileDialogOptions& options) {
  window().showDrawing();
  return ShowFileDialog(boxOwner(), options, false);
}

std::optional<std::string> Win32Platform::saveFileDialog(const razezi::FileDialogOptions& options) {
  window().showDrawing();
  return ShowFileDialog(boxOwner(), options, true);
}

void Win32Platform::beep() { MessageBeep(MB_OK); }

void Win32Platform::runWithProgress(std::string_view title,
                                    const std::function<void(razezi::ProgressReporter&)>& work) {
  window().showDrawing();
  // Owned by the main window itself, not boxOwner, since the progress loop filters input through
  // the window's behaviour.
  RunWithProgressBox(window().handle(), window().behaviour(), title, work);
}

razezi::ScanTimer& Win32Platform::timer() { return window().timer(); }

razezi::Surface& Win32Platform::surface() { return window().surface(); }

std::unique_ptr<razezi::ManualResetEvent> Win32Platform::createEvent() {
  // Null when the system cannot create an event; the caller must check.
  return Win32Event::Create();
}

double Win32Platform::now() const { return razezi::LocalDateTimeNow(); }

bool Win32Platform::isLegacyFamily() const {
  // Every system these compilers build for is of the NT family; the question
  // is still asked, as the program has always asked it.
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  // False when GetVersionExW fails; true only for a platform id other than NT.
  return GetVersionExW(&version) && version.dwPlatformId != VER_PLATFORM_WIN32_NT;
}

int Win32Platform::startProgram(std::string_view file, std::string_view parameters,
                                std::string_view folder, int showMode) {
  const std::wstring wideFile = razezi::Widened(file);
  const std::wstring wideParameters = razezi::Widened(parameters);
  const std::wstring wideFolder = razezi::Widened(folder);
  // With no window attached the call runs without an owner; a null verb runs the default action,
  // and empty parameters or folder go as null.
  const HINSTANCE result =
      ShellExecuteW(window_ != nullptr ? window_->handle() : nullptr, nullptr, wideFile.c_str(),
                    wideParameters.empty() ? nullptr : wideParameters.c_str(),
                    wideFolder.empty() ? nullptr : wideFolder.c_str(), showMode);
  // ShellExecuteW returns a value above 32 on success and an error code otherwise; the cast
  // carries that number.
  return static_cast<int>(reinterpret_cast<INT_PTR>(result));
}

void Win32Platform::installExitHook(std::function<void()> hook) {
  // Run by runExitHooks.
  exitHooks_.install(std::move(hook));
}

void Win32Platform::closeMainWindow() { window().close(); }

// Ends the thread's message loop with exit code 0; no window is closed here.
void Win32Platform::terminate() { PostQuitMessage(0); }
