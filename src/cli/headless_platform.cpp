/*
 * Implements the windowless platform: a surface that measures text in fixed cells and draws
 * nothing, an event whose waits end early on the wake handle, and a timer loop. Events from
 * createEvent add their blocked time to blockedInTick_, which run() subtracts from the next pause.
 * Boxes go to the reporter and get the unattended answer; dialogs come back cancelled, and exit
 * hooks run last-in first-out.
 */
#include "cli/headless_platform.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/number_locale.h"

namespace razezi::cli {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int NullSurface::textWidth(std::string_view text) const {
  // Example: "abc" is 3 × 6 = 18 pixels wide.
  return CharWidth * static_cast<int>(text.size());
}

int NullSurface::textHeight(std::string_view text) const { return text.empty() ? 0 : CharHeight; }

// A set event returns at once and reports nothing; otherwise it waits the whole time unless woken,
// and reports the time actually spent.
void WakeableEvent::wait(std::uint32_t ms) {
  if (set_) return;
  const auto start = Clock::now();
  WokenBefore(wake_, start + std::chrono::milliseconds(ms));
  if (blocked_) blocked_(Clock::now() - start);
}

Button UnattendedAnswer(Button buttons) {
  for (const Button answer : {Button::Ok, Button::Ignore, Button::Cancel, Button::No}) {
    if (contains(buttons, answer)) return answer;
  }
  return Button::None;
}

HeadlessPlatform::HeadlessPlatform(WakeHandle wake)
    : wake_(wake), decimalSeparator_(UserDecimalSeparator()) {}

void HeadlessPlatform::run(const std::function<void()>& tick, const std::function<void()>& wake) {
  quit_ = false;
  auto lastEnd = Clock::now();
  Clock::duration lastBlocked{};
  while (!quit_ && !ended_ && timer_.enabled()) {
    // Example: a 250 ms interval after a tick that blocked 100 ms leaves 150 ms; a block longer
    // than the interval leaves no pause, through the max below.
    const auto pause = std::chrono::milliseconds(std::max(0, timer_.interval())) - lastBlocked;
    if (WokenBefore(wake_, lastEnd + std::max(Clock::duration::zero(), pause))) {
      // A wake runs no tick: lastEnd is unchanged, so the loop waits again toward the same
      // deadline.
      wake();
      continue;
    }
    blockedInTick_ = {};
    tick();
    lastEnd = Clock::now();
    lastBlocked = blockedInTick_;
  }
}

void HeadlessPlatform::runExitHooks() {
  while (!exitHooks_.empty()) {
    // Moved out and popped before the call, so a hook that installs another one does not disturb
    // the loop; the new hook runs next.
    std::function<void()> hook = std::move(exitHooks_.back());
    exitHooks_.pop_back();
    hook();
  }
}

Button HeadlessPlatform::messageBox(BoxType type, std::string_view text, Button buttons) {
  if (reporter_) {
    std::string lines(text);
    for (char& c : lines) {
      if (c == '\r') c = '\n';
    }
    reporter_(type, lines);
  }
  return UnattendedAnswer(buttons);
}

std::optional<std::string> HeadlessPlatform::inputQuery(std::string_view, std::string_view,
                                                        std::string_view) {
  return std::nullopt;
}

std::optional<std::string> HeadlessPlatform::openFileDialog(const FileDialogOptions&) {
  return std::nullopt;
}

std::optional<std::string> HeadlessPlatform::saveFileDialog(const FileDialogOptions&) {
  return std::nullopt;
}

std::unique_ptr<ManualResetEvent> HeadlessPlatform::createEvent() {
  return std::make_unique<WakeableEvent>(
      wake_, [this](Clock::duration blocked) { blockedInTick_ += blocked; });
}

int HeadlessPlatform::startProgram(std::string_view, std::string_view, std::string_view, int) {
  constexpr int FileNotFound = 2;  // a result of 32 or less: not started
  return FileNotFound;
}

void HeadlessPlatform::installExitHook(std::function<void()> hook) {
  exitHooks_.push_back(std::move(hook));
}

void HeadlessPlatform::closeMainWindow() { ended_ = true; }

void HeadlessPlatform::terminate() { ended_ = true; }

}  // namespace razezi::cli
