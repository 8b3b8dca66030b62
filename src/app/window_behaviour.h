#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/form.h"
#include "app/main_menu.h"
#include "app/window_place.h"

namespace razezi {

// The window's caption, which every box of the program carries too.
inline constexpr std::string_view Caption = "RaZezi";

// A light bulb of the series controls: the word under it and its tooltip.
struct BulbText {
  std::string_view caption;
  std::string_view toolTip;
};
inline constexpr BulbText StopBulb{"Stop", "Stop the episodic series after its next record"};
inline constexpr BulbText ArmBulb{"Arm", "Record the next scan of the series (Space)"};

// The progress box of work run off the GUI thread: it appears once the work
// has lasted ShowAfterMs, and its bar, of Steps steps, follows the work every
// UpdateEveryMs.
struct ProgressBoxTiming {
  static constexpr int ShowAfterMs = 1000;
  static constexpr int UpdateEveryMs = 100;
  static constexpr int Steps = 1000;
  // The bar's position for a fraction from 0 to 1 of the work done.
  static int Position(double fraction);
};

// The kinds of the user's input, as far as the window tells them apart.
enum class UserInput { PointerMovement, PointerButton, Key, Wheel, ContextMenu, Touch, Close };

// Who closes the window: the user (its close box, Alt+F4, the system on the
// user's behalf) or the program itself (Exit, a failure).
enum class CloseOrigin { User, Program };

// The status line under the plot, from left to right.
struct StatusTexts {
  std::string pointer;     // what lies under the mouse pointer
  std::string series;      // the file of the series and its state
  std::string instrument;  // what the driver library says it drives
};

// The series part of the status line: the file Start EP writes, named from
// its creation until the series ends, with the series' state.
std::string SeriesStatusText(const Unit& unit, char decimalSeparator);

// After a file dialog whose choice moves the program to the chosen file's
// folder. Raises IoError "Cannot change to folder ..." when it cannot.
void EnterFolderOf(std::string_view chosenFile);

// What a toolkit's window shows for the behaviour below.
class WindowView {
public:
  // Puts on the screen what the graph drew since the last look.
  virtual void showDrawing() = 0;
  // Enables arming exactly while a capture waits for the operator.
  virtual void showAwaitingArming(bool awaiting) = 0;
  virtual void showStatus(const StatusTexts& texts) = 0;
  // Shows the mark of the item at `item` in the menu table (its index
  // there) set or cleared. Asked for every item with a mark after every
  // event, whatever the toolkit did to the mark when the user chose it.
  virtual void showMenuMark(std::size_t item, bool marked) = 0;
  // Shows `text` as the caption of the item at `item`. Asked for an item
  // with a `text` function whenever its caption changes.
  virtual void showMenuText(std::size_t item, std::string_view text) = 0;
  // The window's place and size for the next start; nothing while it is
  // minimized or maximized, whose place is not the user's choice of one.
  virtual std::optional<WindowPlace> place() const = 0;

protected:
  ~WindowView() = default;
};

// Form1's behaviour as a window, the same whatever toolkit draws it: each
// toolkit's window turns its events into calls of this class and shows what
// it asks for, and this class calls the form's handlers. What the window
// does (activation, closing, the status line, input while work runs, the
// exit status) is decided here once.
class WindowBehaviour {
public:
  // `menu` is the table the window built its menu from.
  WindowBehaviour(TForm1& form, WindowView& view, std::span<const MenuItem> menu = MainMenu1);
  WindowBehaviour(const WindowBehaviour&) = delete;
  WindowBehaviour& operator=(const WindowBehaviour&) = delete;

  // Runs `handler` (calls of the form's handlers), then shows what it drew,
  // the series controls, the status line and the menu's marks. A failure that escapes even
  // the form ends the program as a failure.
  void run(const std::function<void()>& handler);

  // --- activation ---
  // The window has been shown. True the first time: the window then queues
  // firstActivationDue() behind what the showing itself brings, so that the
  // window is on the screen before the start-up runs.
  bool shown();
  // The first activation, also where the window system never activates the
  // window. Activations before it count for nothing.
  void firstActivationDue();
  // The window has become the application's active window. It counts as
  // active until deactivated(), so a second notice of the same activation
  // is no new one.
  void activated();
  void deactivated();

  // --- events ---
  void paint() {
    run([this] { form_.DoPaint(); });
  }
  void tick() {
    run([this] { form_.DoScan(); });
  }
  void command(void (TForm1::*handler)()) {
    run([this, handler] { (form_.*handler)(); });
  }
  // The pointer over the plot, in client pixels; the readout follows it.
  void pointerAt(int x, int y);
  void pointerLeft();
  // The user's decimal separator changed: the readouts in the new form.
  void localeChanged() {
    run([] {});
  }

  // --- the window's place ---
  // Where the window goes at start: its place and size of the last session
  // (LoadWindowPlace), kept on one of the `screens` (OnScreen); `standard`
  // where the window goes without the file's word. The window closing keeps
  // its place in the settings file, each value only when it differs from
  // `standard` or what the file held.
  WindowPlace startPlace(const WindowPlace& standard, std::span<const WindowPlace> screens);

  // --- closing ---
  // Whether the window closes, which ends the program. While work runs
  // under the progress box the user's close is refused; otherwise the close
  // handler decides.
  bool closeRequested(CloseOrigin origin);

  // --- work off the GUI thread ---
  // Marks work as running from its start until the Work goes. `awaitEnd`
  // waits for the work to end, rethrowing what it threw.
  class Work {
  public:
    Work(WindowBehaviour& behaviour, std::function<void()> awaitEnd);
    ~Work();
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;

  private:
    WindowBehaviour& behaviour_;
    std::function<void()> previous_;
  };
  bool working() const { return static_cast<bool>(awaitWork_); }
  // Whether the window takes this input now: while work runs only the
  // pointer's movement (the readout follows it), as if a modal box were
  // open. A box opened meanwhile takes its own input as usual.
  bool takes(UserInput input) const;
  // The user's session ends and the program with it, from inside whatever
  // loop runs: running work is waited for first, so that what it writes is
  // whole.
  void sessionEnding();

  // --- the end ---
  // A failure that escaped every handler: told on stderr, and the program
  // ends as a failure.
  void escaped(const std::exception& failure);
  void escapedUnknown();
  bool failed() const { return failed_; }
  // The program's exit status, given the status its event loop ended with.
  int exitStatus(int loopStatus) const;

  StatusTexts statusTexts() const;

private:
  void activate();
  void showMenuMarks();
  void showMenuTexts();
  void keepPlace();

  TForm1& form_;
  WindowView& view_;
  std::span<const MenuItem> menu_;
  // The captions the window shows now, in the order of the menu table.
  std::vector<std::string> menuTexts_;
  // Where the window goes without the settings file's word; nothing until
  // the window asked where to go.
  std::optional<WindowPlace> standardPlace_;
  std::optional<std::pair<int, int>> pointer_;
  bool shownBefore_ = false;
  bool firstActivationDue_ = false;
  bool active_ = false;
  bool failed_ = false;
  std::function<void()> awaitWork_;
};

}  // namespace razezi
