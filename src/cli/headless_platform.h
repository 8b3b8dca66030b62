#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/wake.h"
#include "platform/local_clock.h"
#include "platform/platform.h"

// The platform of a program without a window: nothing is drawn, no box waits
// for a person, the timer is a loop on the monotonic clock.
namespace razezi::cli {

// Timer1 without a window: enabled from creation at 250 ms, as the form
// resource has it. The loop that runs its ticks is HeadlessPlatform::run.
class HeadlessTimer final : public ScanTimer {
public:
  void setInterval(int ms) override { interval_ = ms; }
  int interval() const override { return interval_; }
  bool enabled() const override { return enabled_; }
  void stop() override { enabled_ = false; }

private:
  int interval_ = 250;
  bool enabled_ = true;
};

// The window's client area as far as the logic asks about it: the form's
// 528 x 317 pixels and a fixed "H" of 6 x 13 pixels. Drawing goes nowhere.
class NullSurface final : public Surface {
public:
  static constexpr int Width = 528;
  static constexpr int Height = 317;
  static constexpr int CharWidth = 6;
  static constexpr int CharHeight = 13;

  int clientWidth() const override { return Width; }
  int clientHeight() const override { return Height; }
  int textWidth(std::string_view text) const override;
  int textHeight(std::string_view text) const override;
  void setPenColor(Color) override {}
  void setBrushColor(Color) override {}
  void rectangle(int, int, int, int) override {}
  void floodFill(int, int, Color) override {}
  void polyline(const Point*, std::size_t) override {}
  void textOut(int, int, std::string_view) override {}
};

// A manual-reset event whose wait sleeps on the monotonic clock and is cut
// short when the wake handle is woken (wake.h): the stop signals must not
// wait out a delay step. It reports how long it blocked, for the timer loop.
class WakeableEvent final : public ManualResetEvent {
public:
  using Blocked = std::function<void(std::chrono::steady_clock::duration)>;

  // `wake` NoWake: a wait always lasts its whole time unless the event is
  // set.
  WakeableEvent(WakeHandle wake, Blocked blocked) : wake_(wake), blocked_(std::move(blocked)) {}
  void set() override { set_ = true; }
  void reset() override { set_ = false; }
  void wait(std::uint32_t ms) override;

private:
  WakeHandle wake_;
  Blocked blocked_;
  bool set_ = false;
};

// The answer a box gets when nobody is there to press a button: the one that
// goes no further with what the box asks, OK, Ignore, Cancel or No, in that
// order of preference; Button::None for a box with none of them.
Button UnattendedAnswer(Button buttons);

class HeadlessPlatform final : public Platform {
public:
  // Every box shown, with its type and text, its lines broken by line feeds
  // where the box breaks them with a carriage return, which on a terminal
  // would write each line over the last; the reporter decides what the
  // program makes of it.
  using BoxReporter = std::function<void(BoxType type, std::string_view text)>;

  // `wake`: woken when something from outside wants attention (the stop
  // signals), or NoWake.
  explicit HeadlessPlatform(WakeHandle wake = NoWake);

  void setBoxReporter(BoxReporter reporter) { reporter_ = std::move(reporter); }

  // Runs `tick` at Timer1's interval until quit(), terminate(),
  // closeMainWindow() or the timer's stop. The interval is the pause between
  // the end of one tick and the start of the next, so that a tick never
  // comes before the instrument's scan time has passed since the previous
  // tick's read; time a tick spends blocked on a stop event counts as pause.
  // Between ticks, `wake` runs whenever the wake handle is woken; it
  // must take what is there.
  void run(const std::function<void()>& tick, const std::function<void()>& wake);
  // Ends run() once the current tick has returned.
  void quit() { quit_ = true; }
  // closeMainWindow() or terminate() was asked for.
  bool ended() const { return ended_; }
  // Runs the exit hooks, most recently installed first, each once.
  void runExitHooks();

  Button messageBox(BoxType type, std::string_view text, Button buttons) override;
  // Without a person: cancelled.
  std::optional<std::string> inputQuery(std::string_view caption, std::string_view prompt,
                                        std::string_view defaultText) override;
  // Without a person: cancelled.
  std::optional<std::string> openFileDialog(const FileDialogOptions& options) override;
  std::optional<std::string> saveFileDialog(const FileDialogOptions& options) override;
  void beep() override {}

  ScanTimer& timer() override { return timer_; }
  Surface& surface() override { return surface_; }

  std::unique_ptr<ManualResetEvent> createEvent() override;
  double now() const override { return LocalDateTimeNow(); }
  char decimalSeparator() const override { return decimalSeparator_; }
  bool isLegacyFamily() const override { return false; }
  // Nothing is started on this family.
  int startProgram(std::string_view file, std::string_view parameters, std::string_view folder,
                   int showMode) override;

  void installExitHook(std::function<void()> hook) override;
  void closeMainWindow() override;
  void terminate() override;

private:
  // Waits until `deadline`; true when woken before it.
  bool waitUntil(std::chrono::steady_clock::time_point deadline) const;

  WakeHandle wake_;
  char decimalSeparator_;
  HeadlessTimer timer_;
  NullSurface surface_;
  BoxReporter reporter_;
  std::vector<std::function<void()>> exitHooks_;
  std::chrono::steady_clock::duration blockedInTick_{};
  bool quit_ = false;
  bool ended_ = false;
};

}  // namespace razezi::cli
