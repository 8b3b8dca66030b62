#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/exit_hooks.h"
#include "platform/platform.h"

class MainWindow;
class QMessageBox;

// The desktop as Qt provides it. Boxes and dialogs are modal to the main
// window; the timer and the drawing surface are the window's own.
class QtPlatform final : public razezi::Platform {
public:
  QtPlatform();
  QtPlatform(const QtPlatform&) = delete;
  QtPlatform& operator=(const QtPlatform&) = delete;

  // The main window calls this for its lifetime (null when it goes).
  void attach(MainWindow* window) { window_ = window; }
  // Reads the decimal separator of the system locale again.
  void refreshDecimalSeparator();
  // Runs the exit hooks, most recently installed first, each once; later
  // calls find none left.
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
  bool isLegacyFamily() const override { return false; }
  int startProgram(std::string_view file, std::string_view parameters, std::string_view folder,
                   int showMode) override;

  void installExitHook(std::function<void()> hook) override;
  void closeMainWindow() override;
  void terminate() override;

private:
  MainWindow& window() const;
  razezi::Button showBox(QMessageBox& box, razezi::Button buttons);
  std::optional<std::string> fileDialog(const razezi::FileDialogOptions& options, bool save);

  MainWindow* window_ = nullptr;
  char decimalSeparator_ = '.';
  // Also run at process exit, should the program end without returning from
  // its event loop.
  razezi::ExitHooks exitHooks_;
};
