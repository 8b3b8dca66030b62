#include "app/window_behaviour.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>

#include "acquisition/measuring.h"
#include "acquisition/pointer_readout.h"
#include "datafiles/episodic_capture.h"
#include "platform/failure.h"
#include "platform/utf8_path.h"

namespace razezi {

int ProgressBoxTiming::Position(double fraction) {
  return static_cast<int>(std::clamp(fraction, 0.0, 1.0) * (Steps - 1));
}

std::string SeriesStatusText(const Unit& unit, char decimalSeparator) {
  // The naming rule changes the name the operator typed (a last digit gives
  // way to the channel's), so the file is named by what was created.
  const RecordFile& file = unit.EpisodeFiles[1];
  if (!file.isOpen()) return {};
  const std::string name = Utf8FromPath(PathFromUtf8(file.path()).filename());
  const std::optional<SeriesReading> reading = ReadSeries(unit);
  // Created, while the operator is still asked whether to start.
  if (!reading) return "Ready to record " + name;
  return "Recording " + name + ": " + SeriesText(*reading, decimalSeparator);
}

void EnterFolderOf(std::string_view chosenFile) {
  const std::filesystem::path folder = PathFromUtf8(chosenFile).parent_path();
  std::error_code error;
  std::filesystem::current_path(folder, error);
  if (error) throw IoError("Cannot change to folder " + Utf8FromPath(folder));
}

WindowBehaviour::WindowBehaviour(TForm1& form, WindowView& view, std::span<const MenuItem> menu)
    : form_(form), view_(view), menu_(menu) {
  for (const MenuItem& item : menu_) menuTexts_.emplace_back(item.caption);
}

void WindowBehaviour::run(const std::function<void()>& handler) {
  // The form catches every failure of its own; this is the last line, since
  // an exception must not unwind through the toolkit's event loop.
  try {
    handler();
    view_.showDrawing();
    view_.showAwaitingArming(AwaitingArming(form_.unit()));
    view_.showStatus(statusTexts());
    showMenuMarks();
    showMenuTexts();
  } catch (const std::exception& failure) {
    escaped(failure);
  } catch (...) {
    escapedUnknown();
  }
}

void WindowBehaviour::showMenuMarks() {
  for (std::size_t i = 0; i < menu_.size(); ++i) {
    const MenuItem& item = menu_[i];
    if (item.mark != MenuMark::None) view_.showMenuMark(i, (form_.*item.marked)());
  }
}

void WindowBehaviour::showMenuTexts() {
  for (std::size_t i = 0; i < menu_.size(); ++i) {
    const MenuItem& item = menu_[i];
    if (item.text == nullptr) continue;
    std::string text = (form_.*item.text)();
    // A menu rebuilt at every tick would flicker while open.
    if (text == menuTexts_[i]) continue;
    menuTexts_[i] = std::move(text);
    view_.showMenuText(i, menuTexts_[i]);
  }
}

WindowPlace WindowBehaviour::startPlace(const WindowPlace& standard,
                                        std::span<const WindowPlace> screens) {
  standardPlace_ = standard;
  return OnScreen(LoadWindowPlace(form_.unit().settingsFile, standard), screens);
}

void WindowBehaviour::keepPlace() {
  // A program ending by a failure may owe it to the settings file itself.
  if (!standardPlace_ || form_.unit().EndedByFailure) return;
  const std::optional<WindowPlace> place = view_.place();
  if (!place) return;
  try {
    SaveWindowPlace(form_.unit().settingsFile, *place, *standardPlace_);
  } catch (const std::exception&) {
    // The window closes all the same; a box now would hold up the end for
    // a convenience, and the next start comes in its standard place.
  }
}

StatusTexts WindowBehaviour::statusTexts() const {
  const Unit& unit = form_.unit();
  const char separator = unit.platform.decimalSeparator();
  StatusTexts texts;
  if (pointer_)
    texts.pointer = PointerStatusText(unit, pointer_->first, pointer_->second, separator);
  // The window cuts the part at its width, so what matters most leads: the
  // series, then what the measurement has to say (a dark being taken, why
  // the window fell back to Counts), then what the last command did, while
  // no series speaks for itself.
  std::string series = SeriesStatusText(unit, separator);
  const std::string notice = series.empty() ? form_.notice() : std::string();
  for (const std::string& part : {MeasurementStatusText(unit), notice}) {
    if (part.empty()) continue;
    series += series.empty() ? part : "; " + part;
  }
  texts.series = std::move(series);
  texts.instrument = unit.driver.InstrumentName();
  return texts;
}

bool WindowBehaviour::shown() { return !std::exchange(shownBefore_, true); }

void WindowBehaviour::firstActivationDue() {
  firstActivationDue_ = true;
  if (!active_) activate();
}

void WindowBehaviour::activated() {
  if (!active_ && firstActivationDue_) activate();
}

void WindowBehaviour::deactivated() { active_ = false; }

void WindowBehaviour::activate() {
  active_ = true;
  run([this] { form_.DoActivate(); });
}

void WindowBehaviour::pointerAt(int x, int y) {
  pointer_.emplace(x, y);
  run([] {});
}

void WindowBehaviour::pointerLeft() {
  pointer_.reset();
  run([] {});
}

bool WindowBehaviour::closeRequested(CloseOrigin origin) {
  if (origin == CloseOrigin::User && !takes(UserInput::Close)) return false;
  // A closing form's action is "hide" until its handler says otherwise.
  CloseAction action = CloseAction::Hide;
  run([this, &action] { form_.DoClose(action); });
  if (action == CloseAction::None) return false;
  keepPlace();
  // Any other action ends the program, the main window being the only one.
  form_.unit().platform.terminate();
  return true;
}

WindowBehaviour::Work::Work(WindowBehaviour& behaviour, std::function<void()> awaitEnd)
    : behaviour_(behaviour), previous_(std::exchange(behaviour.awaitWork_, std::move(awaitEnd))) {}

WindowBehaviour::Work::~Work() { behaviour_.awaitWork_ = std::move(previous_); }

bool WindowBehaviour::takes(UserInput input) const {
  return !working() || input == UserInput::PointerMovement;
}

void WindowBehaviour::sessionEnding() {
  if (!awaitWork_) return;
  try {
    awaitWork_();
  } catch (const std::exception& failure) {
    escaped(failure);
  } catch (...) {
    escapedUnknown();
  }
}

void WindowBehaviour::escaped(const std::exception& failure) {
  std::cerr << "razezi: " << failure.what() << '\n';
  failed_ = true;
  form_.unit().platform.terminate();
}

void WindowBehaviour::escapedUnknown() {
  std::cerr << "razezi: unknown failure\n";
  failed_ = true;
  form_.unit().platform.terminate();
}

int WindowBehaviour::exitStatus(int loopStatus) const {
  return failed_ || form_.unit().EndedByFailure ? EXIT_FAILURE : loopStatus;
}

}  // namespace razezi
