#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_dialog.h"
#include "platform/manual_reset_event.h"
#include "platform/message_box.h"
#include "platform/progress.h"
#include "platform/scan_timer.h"
#include "platform/surface.h"

namespace razezi {

// Everything the program's logic needs from the desktop. The Qt window
// implements it for real; tests implement it from a script.
class Platform {
public:
  virtual ~Platform() = default;

  // Modal boxes and dialogs run a nested event loop: timer ticks keep
  // arriving while they are open.
  // Returns the button pressed, or Button::None when dismissed otherwise.
  virtual Button messageBox(BoxType type, std::string_view text, Button buttons) = 0;
  // A message box whose text is laid out in columns, which a platform
  // shows in a fixed-pitch font where it can; titled `title`.
  virtual Button reportBox(std::string_view /*title*/, std::string_view text, Button buttons) {
    return messageBox(BoxType::Confirmation, text, buttons);
  }
  // The input box: returns the edited text, or nothing when cancelled or
  // closed. A question that takes a number asks through AskNumber
  // (number_box.h), where Cancel answers the default text.
  virtual std::optional<std::string> inputQuery(std::string_view caption, std::string_view prompt,
                                                std::string_view defaultText) = 0;
  // Return the chosen file's full path, or nothing when cancelled.
  virtual std::optional<std::string> openFileDialog(const FileDialogOptions& options) = 0;
  virtual std::optional<std::string> saveFileDialog(const FileDialogOptions& options) = 0;
  virtual void beep() = 0;

  // Runs `work` on a worker thread and returns once it has ended, rethrowing
  // here what it threw. Meanwhile the event loop runs on without taking the
  // user's input (timer ticks arrive, the window repaints), and a modal
  // progress box titled `title` appears when the work lasts more than about
  // a second. `work` runs beside the scan cycle, so it must keep to data of
  // its own. Without an event loop of its own the platform simply waits.
  virtual void runWithProgress(std::string_view /*title*/,
                               const std::function<void(ProgressReporter&)>& work) {
    LatestProgress progress;
    RunOnWorkerThread(work, progress);
  }

  virtual ScanTimer& timer() = 0;
  virtual Surface& surface() = 0;

  // A new manual-reset event, not set; null when it cannot be created.
  virtual std::unique_ptr<ManualResetEvent> createEvent() = 0;
  // Local date-time in days since 30 December 1899, millisecond resolution.
  virtual double now() const = 0;
  // The user's decimal separator, as of the latest change of the locale.
  virtual char decimalSeparator() const = 0;
  // True on the legacy desktop family, where the driver package needs its
  // stop utility run at shutdown.
  virtual bool isLegacyFamily() const = 0;
  // Starts `file` with `parameters` in `folder`, not waiting for it; returns a
  // result above 32 on success.
  virtual int startProgram(std::string_view file, std::string_view parameters,
                           std::string_view folder, int showMode) = 0;

  // Process exit hooks run once at program end, most recently installed first,
  // after the event loop has ended and before the window is destroyed.
  virtual void installExitHook(std::function<void()> hook) = 0;
  // Closes the main window; its close handler runs and the program ends.
  virtual void closeMainWindow() = 0;
  // Ends the event loop once the current event has been handled, without
  // closing the window.
  virtual void terminate() = 0;
};

}  // namespace razezi
