#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/exit_hooks.h"
#include "platform/platform.h"

class MainWindow;

// The desktop as the Win32 API provides it. Boxes and dialogs are modal to
// the main window (or to the dialog that is open over it); the timer and the
// drawing surface are the window's own.
class Win32Platform final : public razezi::Platform {
public:
  Win32Platform();
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  // The main window calls this for its lifetime (null when it goes).
  void attach(MainWindow* window) { window_ = window; }
  // Reads the user's decimal separator again.
  void refreshDecimalSeparator();
  void runExitHooks() { exitHooks_.run(); }

  razezi::Button messageBox(razezi::BoxType type, std::string_view text,
                            razezi::Button buttons) override;
  razezi::Button reportBox(std::string_view title, std::string_view text,
                           razezi::Button buttons) override;
  std::optional<std::string> inputQuery(std::string_view caption, std::string_view prompt,
                                        std::string_view defaultText) override;
  std::optional<std::string> openFileDialog(const razezi::FileDialogOptions& options) override;
  std::optional<std::string> saveFileDialog(const razezi::FileDialogOptions& options) override;
  void beep() override;
  void runWithProgress(std::string_view title,
                       const std::function<void(razezi::ProgressReporter&)>& work) override;

  razezi::ScanTimer& timer() override;
  razezi::Surface& surface() override;

  std::unique_ptr<razezi::ManualResetEvent> createEvent() override;
  double now() const override;
  char decimalSeparator() const override { return decimalSeparator_; }
  bool isLegacyFamily() const override;
  int startProgram(std::string_view file, std::string_view parameters, std::string_view folder,
                   int showMode) override;

  void installExitHook(std::function<void()> hook) override;
  void closeMainWindow() override;
  void terminate() override;

private:
  MainWindow& window() const;
  // The window a new box is modal to: the main window, or the modal dialog
  // that has disabled it, so that closing the box re-enables the right one.
  HWND boxOwner() const;

  MainWindow* window_ = nullptr;
  char decimalSeparator_ = '.';
  // Also run at process exit: the end of the user's session ends the
  // program from inside its message loop.
  razezi::ExitHooks exitHooks_;
};
