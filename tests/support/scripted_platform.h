#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "journal.h"
#include "platform/platform.h"
#include "platform/raster_surface.h"

namespace razezi::test {

// Local time as the platform gives it: days since 30 December 1899.
class VirtualClock {
public:
  double now() const { return days_; }
  void set(double days) { days_ = days; }
  void advanceMs(double ms) { days_ += ms / MsPerDay; }

  // The date-time y-m-d h:mi:s.ms in days since 30 December 1899.
  static double At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                   int millisecond = 0);

  static constexpr double MsPerDay = 86'400'000.0;

private:
  double days_ = At(2024, 1, 15, 9, 30);
};

// Timer1 as the form resource creates it: enabled, 250 ms.
class ScriptedTimer final : public ScanTimer {
public:
  explicit ScriptedTimer(Journal& journal) : journal_(journal) {}
  void setInterval(int ms) override;
  int interval() const override { return interval_; }
  bool enabled() const override { return enabled_; }
  void stop() override;

private:
  Journal& journal_;
  int interval_ = 250;
  bool enabled_ = true;
};

// A manual-reset event whose wait costs virtual time instead of real time.
class ScriptedEvent final : public ManualResetEvent {
public:
  ScriptedEvent(Journal& journal, VirtualClock& clock) : journal_(journal), clock_(clock) {}
  void set() override;
  void reset() override;
  // Advances the clock by `ms` unless the event is set.
  void wait(std::uint32_t ms) override;
  bool isSet() const { return set_; }

private:
  Journal& journal_;
  VirtualClock& clock_;
  bool set_ = false;
};

enum class BoxKind { Message, Input, OpenFile, SaveFile };

// The operator's answer to the next box or dialog.
struct Answer {
  BoxKind kind = BoxKind::Message;
  Button button = Button::None;       // message box
  std::optional<std::string> text{};  // input text or chosen path; none: cancelled
  int ticksBefore = 0;                // timer ticks that run while the box is open
  std::function<void()> whileOpen{};  // runs after those ticks, before the answer

  static Answer Press(Button button);
  static Answer Type(std::string text);
  static Answer CancelInput();
  static Answer Open(std::string path);
  static Answer CancelOpen();
  static Answer Save(std::string path);
  static Answer CancelSave();

  Answer afterTicks(int ticks) &&;
  Answer during(std::function<void()> action) &&;
};

// One box or dialog as the program showed it, with the answer it got.
struct ShownBox {
  BoxKind kind = BoxKind::Message;
  BoxType type = BoxType::Error;        // message box
  std::string text{};                   // message text; the default text of an input box
  Button buttons = Button::None;        // message box
  std::string caption{}, prompt{};      // input box
  FileDialogOptions dialog{};           // file dialogs
  Button pressed = Button::None;        // message box
  std::optional<std::string> answer{};  // input box and file dialogs
  bool timerEnabled = false;            // Timer1 as the box appeared
  int timerInterval = 0;
};

struct StartedProgram {
  std::string file, parameters, folder;
  int showMode = 0;
  friend bool operator==(const StartedProgram&, const StartedProgram&) = default;
};

// The desktop as a test drives it: boxes answered from a script, a timer
// whose ticks the test runs, a virtual clock, and a record of everything.
// A box with no scripted answer, an answer of the wrong kind or a button the
// box does not offer is a test failure; answers left over at the end too.
class ScriptedPlatform final : public Platform {
public:
  explicit ScriptedPlatform(Journal& journal);
  ~ScriptedPlatform() override;
  ScriptedPlatform(const ScriptedPlatform&) = delete;
  ScriptedPlatform& operator=(const ScriptedPlatform&) = delete;

  // --- set up by the test ---
  void script(Answer answer) { answers_.push_back(std::move(answer)); }
  // What a tick of Timer1 runs, normally TForm1::DoScan.
  std::function<void()> onTick;
  // What closing the main window runs, normally TForm1::DoClose.
  std::function<void()> onClose;
  void setDecimalSeparator(char separator) { decimalSeparator_ = separator; }
  void setLegacyFamily(bool legacy) { legacy_ = legacy; }
  void failEventCreation() { failEventCreation_ = true; }
  void setStartProgramResult(int result) { startProgramResult_ = result; }
  // The next work run with progress stops at its first report of progress
  // (or at its end) while Timer1 ticks `ticks` times on the test's thread,
  // then goes on: the ticks fall in the middle of the work.
  void tickDuringWork(int ticks) { ticksDuringWork_ = ticks; }
  VirtualClock clock;

  // --- driven by the test ---
  // A tick of Timer1 if it is enabled: the clock moves on by its interval,
  // then onTick runs.
  void tick();
  void runTicks(int count);
  // Program end: the exit hooks, most recently installed first, each once.
  void runExitHooks();

  // --- what happened ---
  const std::vector<ShownBox>& boxes() const { return boxes_; }
  std::vector<std::string> messageTexts() const;
  const std::vector<StartedProgram>& startedPrograms() const { return started_; }
  // The titles of the works run with progress, and how far the latest came.
  const std::vector<std::string>& progressTitles() const { return progressTitles_; }
  double latestProgress() const { return latestProgress_.fraction(); }
  int exitHooksInstalled() const { return exitHooksInstalled_; }
  int closeRequests() const { return closeRequests_; }
  bool terminateRequested() const { return terminateRequested_; }
  RasterSurface& raster() { return surface_; }
  ScriptedTimer& scriptedTimer() { return timer_; }

  // --- Platform ---
  Button messageBox(BoxType type, std::string_view text, Button buttons) override;
  std::optional<std::string> inputQuery(std::string_view caption, std::string_view prompt,
                                        std::string_view defaultText) override;
  std::optional<std::string> openFileDialog(const FileDialogOptions& options) override;
  std::optional<std::string> saveFileDialog(const FileDialogOptions& options) override;
  void beep() override;
  void runWithProgress(std::string_view title,
                       const std::function<void(ProgressReporter&)>& work) override;
  ScanTimer& timer() override { return timer_; }
  Surface& surface() override { return surface_; }
  std::unique_ptr<ManualResetEvent> createEvent() override;
  double now() const override { return clock.now(); }
  char decimalSeparator() const override { return decimalSeparator_; }
  bool isLegacyFamily() const override { return legacy_; }
  int startProgram(std::string_view file, std::string_view parameters, std::string_view folder,
                   int showMode) override;
  void installExitHook(std::function<void()> hook) override;
  void closeMainWindow() override;
  void terminate() override;

private:
  // Records the box, takes the next answer (checking its kind), runs what
  // the answer says to run while the box is open; returns the box's index.
  std::size_t show(ShownBox box, Answer& answer);
  std::optional<std::string> fileDialog(BoxKind kind, const FileDialogOptions& options);

  Journal& journal_;
  std::deque<Answer> answers_;
  std::vector<ShownBox> boxes_;
  ScriptedTimer timer_;
  RasterSurface surface_;
  char decimalSeparator_ = '.';
  bool legacy_ = false;
  bool failEventCreation_ = false;
  int startProgramResult_ = 42;
  int ticksDuringWork_ = 0;
  std::vector<std::string> progressTitles_;
  LatestProgress latestProgress_;
  std::vector<StartedProgram> started_;
  std::vector<std::function<void()>> exitHooks_;
  int exitHooksInstalled_ = 0;
  int closeRequests_ = 0;
  bool terminateRequested_ = false;
};

// Readable names for failure messages and journal lines.
std::string_view Name(BoxKind kind);
std::string_view Name(BoxType type);
std::string Name(Button buttons);

}  // namespace razezi::test
