/*
 * Scripts the desktop for tests. Each box the program shows is logged, recorded with the timer
 * state and matched against a queue of Answers, whose afterTicks and during run ticks or a test
 * action while the box is open. A tick advances the virtual clock and then runs onTick.
 * runWithProgress runs the work on a WorkerThread and can hold it at its first progress report, so
 * that scripted ticks fall between its steps. The Name helpers give readable text for journal
 * lines and failure messages.
 */
#include "scripted_platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "platform/worker_thread.h"

namespace razezi::test {
namespace {

// Carriage returns and other controls made visible in failure messages.
std::string Visible(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      // Only \r, \n and \t become two-character backslash escapes; every other character is copied
      // unchanged.
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Gives e.g. messageBox (Error, Ok|Cancel): "text" for a message. An input box shows its caption
// and prompt, a file dialog its title. The text part is appended only when it is not empty.
std::string Describe(const ShownBox& box) {
  std::string out(Name(box.kind));
  switch (box.kind) {
    case BoxKind::Message:
      out += " (" + std::string(Name(box.type)) + ", " + Name(box.buttons) + ")";
      break;
    case BoxKind::Input:
      out += " " + Quoted(Visible(box.caption)) + " / " + Quoted(Visible(box.prompt));
      break;
    case BoxKind::OpenFile:
    case BoxKind::SaveFile:
      out += " " + Quoted(box.dialog.title);
      break;
  }
  if (!box.text.empty()) {
    out += ": " + Quoted(Visible(box.text));
  }
  return out;
}

// Passes reports on, and holds the work at its first one until the test's
// thread has done what it does meanwhile.
class HeldProgress final : public ProgressReporter {
public:
  explicit HeldProgress(ProgressReporter& latest) : latest_(latest) {}

  // Each report is forwarded first. Only the first report blocks: it sets held_ to wake
  // waitUntilHeld, then waits for release. Later reports return at once because held_ is already
  // true.
  void report(std::uint64_t done, std::uint64_t total) noexcept override {
    latest_.report(done, total);
    std::unique_lock lock(mutex_);
    if (held_) return;
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }
  // Marking held_ at the end lets waitUntilHeld return even for work that never reported progress.
  void ended() {
    const std::lock_guard lock(mutex_);
    held_ = true;
    changed_.notify_all();
  }
  void waitUntilHeld() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return held_; });
  }
  void release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

private:
  ProgressReporter& latest_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

}  // namespace

// Whole days come from chrono calendar arithmetic, with the time of day added as a fraction. E.g.
// At(1899, 12, 31, 12) is 1 + 43,200,000 / 86,400,000 = 1.5.
double VirtualClock::At(int year, int month, int day, int hour, int minute, int second,
                        int millisecond) {
  using namespace std::chrono;
  const sys_days date = std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                        std::chrono::day{static_cast<unsigned>(day)};
  const sys_days epoch = std::chrono::year{1899} / December / 30;
  const double ms = ((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond;
  return static_cast<double>((date - epoch).count()) + ms / MsPerDay;
}

void ScriptedTimer::setInterval(int ms) {
  journal_.add("Timer1.setInterval(" + std::to_string(ms) + ")");
  interval_ = ms;
}

void ScriptedTimer::stop() {
  journal_.add("Timer1.stop()");
  enabled_ = false;
}

void ScriptedEvent::set() {
  journal_.add("event.set()");
  set_ = true;
}

void ScriptedEvent::reset() {
  journal_.add("event.reset()");
  set_ = false;
}

void ScriptedEvent::wait(std::uint32_t ms) {
  journal_.add("event.wait(" + std::to_string(ms) + ")");
  // Nothing can set the event during this call, so an unset wait spends its whole timeout in
  // virtual time.
  if (!set_) {
    clock_.advanceMs(ms);
  }
}

Answer Answer::Press(Button button) { return Answer{.kind = BoxKind::Message, .button = button}; }
Answer Answer::Type(std::string text) {
  return Answer{.kind = BoxKind::Input, .text = std::move(text)};
}
// The cancelling answers leave text empty, which the input box and file dialogs return as a
// cancel.
Answer Answer::CancelInput() { return Answer{.kind = BoxKind::Input}; }
Answer Answer::Open(std::string path) {
  return Answer{.kind = BoxKind::OpenFile, .text = std::move(path)};
}
Answer Answer::CancelOpen() { return Answer{.kind = BoxKind::OpenFile}; }
Answer Answer::Save(std::string path) {
  return Answer{.kind = BoxKind::SaveFile, .text = std::move(path)};
}
Answer Answer::CancelSave() { return Answer{.kind = BoxKind::SaveFile}; }

// Rvalue-qualified so that they chain on a factory result, e.g.
// Answer::Press(Button::Ok).afterTicks(3).during(action).
Answer Answer::afterTicks(int ticks) && {
  ticksBefore = ticks;
  return std::move(*this);
}

Answer Answer::during(std::function<void()> action) && {
  whileOpen = std::move(action);
  return std::move(*this);
}

ScriptedPlatform::ScriptedPlatform(Journal& journal)
    : journal_(journal), timer_(journal), surface_(528, 317, TextMetrics{6, 13}) {}

ScriptedPlatform::~ScriptedPlatform() {
  // Leftover answers mean the program showed fewer boxes than the script expected; the failure
  // names the kind of the first unused answer.
  if (!answers_.empty()) {
    ADD_FAILURE() << answers_.size() << " scripted answer(s) never used; the first was for a "
                  << Name(answers_.front().kind);
  }
}

void ScriptedPlatform::tick() {
  // A stopped timer does nothing, not even move the clock. With the 250 ms default, one tick adds
  // 250 / 86,400,000 days.
  if (!timer_.enabled()) {
    return;
  }
  clock.advanceMs(timer_.interval());
  // A missing onTick is a failure, but the clock has already moved on.
  if (!onTick) {
    ADD_FAILURE() << "Timer1 ticked but the test set no onTick";
    return;
  }
  onTick();
}

void ScriptedPlatform::runTicks(int count) {
  for (int i = 0; i < count; ++i) {
    tick();
  }
}

void ScriptedPlatform::runExitHooks() {
  // The list is emptied before the hooks run. A second call therefore runs nothing, and a hook
  // installed by a running hook goes into the fresh list and does not run in this pass.
  auto hooks = std::exchange(exitHooks_, {});
  for (auto hook = hooks.rbegin(); hook != hooks.rend(); ++hook) {
    (*hook)();
  }
}

std::vector<std::string> ScriptedPlatform::messageTexts() const {
  std::vector<std::string> texts;
  for (const ShownBox& box : boxes_) {
    if (box.kind == BoxKind::Message) {
      texts.push_back(box.text);
    }
  }
  return texts;
}

std::size_t ScriptedPlatform::show(ShownBox box, Answer& answer) {
  // The timer state is copied into the box so that a test can check whether scanning was stopped
  // while the box was open.
  box.timerEnabled = timer_.enabled();
  box.timerInterval = timer_.interval();
  const std::string description = Describe(box);
  const BoxKind kind = box.kind;
  boxes_.push_back(std::move(box));
  const std::size_t index = boxes_.size() - 1;

  // This default answer (Button::None, or no text) stands for closing the box. It is what the
  // program gets when the script is empty or the next answer is of the wrong kind.
  answer = Answer{.kind = kind};  // what closing the box gives
  if (answers_.empty()) {
    ADD_FAILURE() << "No scripted answer for the " << description;
    return index;
  }
  // The answer is taken from the queue before its kind is checked, so a mismatched answer is used
  // up.
  Answer next = std::move(answers_.front());
  answers_.pop_front();
  if (next.kind != kind) {
    ADD_FAILURE() << "The next scripted answer is for the " << Name(next.kind)
                  << ", but the program showed the " << description;
    return index;
  }
  answer = std::move(next);
  // Ticks run first and the whileOpen action after them, both on this thread while the program is
  // still inside its box call.
  runTicks(answer.ticksBefore);
  if (answer.whileOpen) {
    answer.whileOpen();
  }
  return index;
}

Button ScriptedPlatform::messageBox(BoxType type, std::string_view text, Button buttons) {
  journal_.add("messageBox(" + std::string(Name(type)) + ", " + Quoted(text) + ")");
  Answer answer;
  const std::size_t index = show(
      ShownBox{
          .kind = BoxKind::Message, .type = type, .text = std::string(text), .buttons = buttons},
      answer);
  // Button::None, a closed box, passes for any button set. Pressing Yes on an Ok|Cancel box is a
  // failure, but the button is still returned.
  if (answer.button != Button::None && !contains(buttons, answer.button)) {
    ADD_FAILURE() << "The script presses " << Name(answer.button) << " on the "
                  << Describe(boxes_[index]) << ", which does not offer it";
  }
  boxes_[index].pressed = answer.button;
  return answer.button;
}

std::optional<std::string> ScriptedPlatform::inputQuery(std::string_view caption,
                                                        std::string_view prompt,
                                                        std::string_view defaultText) {
  journal_.add("inputBox(" + Quoted(caption) + ", " + Quoted(prompt) + ", " + Quoted(defaultText) +
               ")");
  Answer answer;
  const std::size_t index = show(ShownBox{.kind = BoxKind::Input,
                                          .text = std::string(defaultText),
                                          .caption = std::string(caption),
                                          .prompt = std::string(prompt)},
                                 answer);
  // An empty optional here records a cancelled input.
  boxes_[index].answer = answer.text;
  return answer.text;
}

std::optional<std::string> ScriptedPlatform::fileDialog(BoxKind kind,
                                                        const FileDialogOptions& options) {
  journal_.add(std::string(Name(kind)) + "(" + Quoted(options.title) + ")");
  Answer answer;
  const std::size_t index = show(ShownBox{.kind = kind, .dialog = options}, answer);
  boxes_[index].answer = answer.text;
  return answer.text;
}

std::optional<std::string> ScriptedPlatform::openFileDialog(const FileDialogOptions& options) {
  return fileDialog(BoxKind::OpenFile, options);
}

std::optional<std::string> ScriptedPlatform::saveFileDialog(const FileDialogOptions& options) {
  return fileDialog(BoxKind::SaveFile, options);
}

void ScriptedPlatform::beep() { journal_.add("beep()"); }

void ScriptedPlatform::runWithProgress(std::string_view title,
                                       const std::function<void(ProgressReporter&)>& work) {
  journal_.add("runWithProgress(" + Quoted(title) + ")");
  progressTitles_.emplace_back(title);
  // The tick request applies to this work only and is cleared for the next one.
  const int ticks = std::exchange(ticksDuringWork_, 0);
  HeldProgress progress(latestProgress_);
  // With no ticks to run, the hold is released in advance, so report never blocks.
  if (ticks == 0) progress.release();
  // The second callback marks the end of the work, so waitUntilHeld cannot block forever on work
  // that never reports progress.
  WorkerThread worker([&] { work(progress); }, [&] { progress.ended(); });
  if (ticks > 0) {
    progress.waitUntilHeld();
    try {
      runTicks(ticks);
    } catch (...) {
      progress.release();
      worker.join();
      throw;
    }
    progress.release();
  }
  worker.finish();
}

std::unique_ptr<ManualResetEvent> ScriptedPlatform::createEvent() {
  journal_.add("createEvent()");
  // Once failEventCreation has been called, this and every later creation return null, and the
  // call is still logged.
  if (failEventCreation_) {
    return nullptr;
  }
  return std::make_unique<ScriptedEvent>(journal_, clock);
}

int ScriptedPlatform::startProgram(std::string_view file, std::string_view parameters,
                                   std::string_view folder, int showMode) {
  journal_.add("startProgram(" + Quoted(file) + ", " + Quoted(parameters) + ", " + Quoted(folder) +
               ", " + std::to_string(showMode) + ")");
  started_.push_back(
      StartedProgram{std::string(file), std::string(parameters), std::string(folder), showMode});
  // 42 unless the test set another result.
  return startProgramResult_;
}

void ScriptedPlatform::installExitHook(std::function<void()> hook) {
  journal_.add("installExitHook()");
  exitHooks_.push_back(std::move(hook));
  // The count keeps the total ever installed, even after runExitHooks empties the list.
  ++exitHooksInstalled_;
}

void ScriptedPlatform::closeMainWindow() {
  journal_.add("closeMainWindow()");
  ++closeRequests_;
  // The request is counted even when no onClose is set.
  if (onClose) {
    onClose();
  }
}

void ScriptedPlatform::terminate() {
  journal_.add("terminate()");
  // Only the request is recorded; the test itself stops nothing.
  terminateRequested_ = true;
}

std::string_view Name(BoxKind kind) {
  switch (kind) {
    case BoxKind::Message:
      return "messageBox";
    case BoxKind::Input:
      return "inputBox";
    case BoxKind::OpenFile:
      return "openFileDialog";
    case BoxKind::SaveFile:
      return "saveFileDialog";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

std::string_view Name(BoxType type) {
  switch (type) {
    case BoxType::Error:
      return "Error";
    case BoxType::Warning:
      return "Warning";
    case BoxType::Information:
      return "Information";
    case BoxType::Confirmation:
      return "Confirmation";
  }
  return "?";
}

std::string Name(Button buttons) {
  // The flags set in buttons are joined with | in this table's order, e.g. Ok|Cancel. An empty set
  // gives None.
  static constexpr std::pair<Button, std::string_view> Names[] = {
      {Button::Ok, "Ok"}, {Button::Cancel, "Cancel"}, {Button::Yes, "Yes"},
      {Button::No, "No"}, {Button::Retry, "Retry"},   {Button::Ignore, "Ignore"},
  };
  std::string out;
  for (const auto& [button, name] : Names) {
    if (contains(buttons, button)) {
      out += (out.empty() ? "" : "|") + std::string(name);
    }
  }
  return out.empty() ? "None" : out;
}

}  // namespace razezi::test
