#include "cli/headless_platform.h"

#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace razezi::cli {
namespace {

using Clock = std::chrono::steady_clock;

// True when `fd` is readable before `deadline`, false once the deadline has
// passed. A readable descriptor wins over a deadline already past, so that
// a signal is never left waiting behind a late tick. fd -1 only sleeps.
bool ReadableBefore(int fd, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::max(Clock::duration::zero(), deadline - Clock::now());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
    pollfd watched{fd, POLLIN, 0};
    const int ready = ::ppoll(&watched, 1, &timeout, nullptr);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "ppoll");
    }
    if (ready == 0 && Clock::now() >= deadline) return false;
  }
}

}  // namespace

int NullSurface::textWidth(std::string_view text) const {
  return CharWidth * static_cast<int>(text.size());
}

int NullSurface::textHeight(std::string_view text) const { return text.empty() ? 0 : CharHeight; }

void WakeableEvent::wait(std::uint32_t ms) {
  if (set_) return;
  const auto start = Clock::now();
  ReadableBefore(wakeFd_, start + std::chrono::milliseconds(ms));
  if (blocked_) blocked_(Clock::now() - start);
}

Button UnattendedAnswer(Button buttons) {
  for (const Button answer : {Button::Ok, Button::Ignore, Button::Cancel, Button::No}) {
    if (contains(buttons, answer)) return answer;
  }
  return Button::None;
}

char UserDecimalSeparator() {
  // A locale object of its own: the process locale stays "C", which the
  // number conversions rely on.
  const locale_t user = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return '.';
  const char* radix = ::nl_langinfo_l(RADIXCHAR, user);
  const char separator =
      radix != nullptr && std::strlen(radix) == 1 && static_cast<unsigned char>(radix[0]) < 0x80
          ? radix[0]
          : '.';
  ::freelocale(user);
  return separator;
}

HeadlessPlatform::HeadlessPlatform(int wakeFd)
    : wakeFd_(wakeFd), decimalSeparator_(UserDecimalSeparator()) {}

void HeadlessPlatform::run(const std::function<void()>& tick, const std::function<void()>& wake) {
  quit_ = false;
  auto lastEnd = Clock::now();
  Clock::duration lastBlocked{};
  while (!quit_ && !ended_ && timer_.enabled()) {
    const auto pause = std::chrono::milliseconds(std::max(0, timer_.interval())) - lastBlocked;
    if (ReadableBefore(wakeFd_, lastEnd + std::max(Clock::duration::zero(), pause))) {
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
    std::function<void()> hook = std::move(exitHooks_.back());
    exitHooks_.pop_back();
    hook();
  }
}

Button HeadlessPlatform::messageBox(BoxType type, std::string_view text, Button buttons) {
  if (reporter_) reporter_(type, text);
  return UnattendedAnswer(buttons);
}

std::string HeadlessPlatform::inputBox(std::string_view, std::string_view,
                                       std::string_view defaultText) {
  return std::string(defaultText);
}

std::optional<std::string> HeadlessPlatform::openFileDialog(const FileDialogOptions&) {
  return std::nullopt;
}

std::optional<std::string> HeadlessPlatform::saveFileDialog(const FileDialogOptions&) {
  return std::nullopt;
}

std::unique_ptr<ManualResetEvent> HeadlessPlatform::createEvent() {
  return std::make_unique<WakeableEvent>(
      wakeFd_, [this](Clock::duration blocked) { blockedInTick_ += blocked; });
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
