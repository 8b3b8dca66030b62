/*
 * Runs `work` on a worker thread while the calling thread keeps dispatching messages, and shows a
 * modeless progress box once the work has lasted a while. The worker reports into a LatestProgress
 * that the loop reads every UpdateEveryMs to move the bar; the event set by the worker's second
 * callback ends the wait. User input during the work is dispatched only where behaviour.takes
 * allows it. A WM_QUIT met here stops the pumping and is posted again after the box is gone, so
 * the outer loop still ends.
 */
#include "app/win32/progress_box.h"

#include <commctrl.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "app/win32/dialog_template.h"
#include "platform/wide_text.h"
#include "platform/worker_thread.h"

namespace {

using Timing = razezi::ProgressBoxTiming;

constexpr int TitleId = 100;
constexpr int BarId = 101;

struct BoxText {
  std::wstring title;
};

// Only WM_INITDIALOG is handled; lParam is the BoxText given to CreateDialogIndirectParamW, valid
// only during creation, so its title is copied into the control here. The bar's range is 0 to
// Steps.
INT_PTR CALLBACK ProgressBoxProc(HWND box, UINT message, WPARAM /*wParam*/, LPARAM lParam) {
  if (message != WM_INITDIALOG) return FALSE;
  SetWindowTextW(box, razezi::Widened(razezi::Caption).c_str());
  SetDlgItemTextW(box, TitleId, reinterpret_cast<const BoxText*>(lParam)->title.c_str());
  SendDlgItemMessageW(box, BarId, PBM_SETRANGE32, 0, Timing::Steps);
  return TRUE;
}

// A hidden modeless box with the title over the bar; it has no close box.
HWND CreateProgressBox(HWND owner, const BoxText& text) {
  // The progress bar's class must be registered before the template's item is created.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  DialogTemplate layout(L"MS Shell Dlg",
                        DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION, 220, 46, 2);
  layout.item(SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, 8, 6, 204, 10, TitleId,
              DialogTemplate::Static, L"");
  layout.item(0, 8, 22, 204, 12, BarId, PROGRESS_CLASSW, L"");
  HWND box = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), layout.get(), owner,
                                        ProgressBoxProc, reinterpret_cast<LPARAM>(&text));
  if (box == nullptr) throw std::runtime_error("cannot create the progress box");
  return box;
}

// The user's input that `message` brings, if it brings any. A close the
// system asks for reaches the window as WM_CLOSE, which the window's
// behaviour refuses itself.
std::optional<razezi::UserInput> UserInputOf(UINT message) {
  using razezi::UserInput;
  // Mouse movement and the wheel are tested before the general mouse ranges, which contain them.
  if (message >= WM_KEYFIRST && message <= WM_KEYLAST) return UserInput::Key;
  if (message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE) return UserInput::PointerMovement;
  if (message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL) return UserInput::Wheel;
  if ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
      (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK)) {
    return UserInput::PointerButton;
  }
  if (message == WM_CONTEXTMENU) return UserInput::ContextMenu;
  if (message == WM_TOUCH) return UserInput::Touch;
  return std::nullopt;
}

// A manual-reset event, initially unset: once set it stays signalled, so every later wait returns
// at once.
class Signal {
public:
  Signal() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (handle_ == nullptr) throw std::runtime_error("cannot create the work's end event");
  }
  ~Signal() { CloseHandle(handle_); }
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  HANDLE handle() const { return handle_; }

private:
  HANDLE handle_;
};

}  // namespace

void RunWithProgressBox(HWND owner, razezi::WindowBehaviour& behaviour, std::string_view title,
                        const std::function<void(razezi::ProgressReporter&)>& work) {
  const BoxText text{razezi::Widened(title)};
  const HWND box = CreateProgressBox(owner, text);
  const Signal ended;
  razezi::LatestProgress progress;
  razezi::WorkerThread worker([&] { work(progress); }, [&] { SetEvent(ended.handle()); });
  // Also while a message sent from outside runs inside this loop: the end of
  // the session waits for the work through it.
  std::optional<razezi::WindowBehaviour::Work> running(std::in_place, behaviour,
                                                       [&] { worker.finish(); });

  const ULONGLONG start = GetTickCount64();
  std::optional<WPARAM> quit;
  const HANDLE handles[] = {ended.handle()};
  while (!quit) {
    // The timeout keeps the bar moving without messages; MWMO_INPUTAVAILABLE also wakes for input
    // already in the queue.
    const DWORD woke = MsgWaitForMultipleObjectsEx(1, handles, Timing::UpdateEveryMs, QS_ALLINPUT,
                                                   MWMO_INPUTAVAILABLE);
    // Only the event ends the loop here; a timeout or a message falls through.
    if (woke == WAIT_OBJECT_0) break;
    MSG message;
    // After WM_QUIT nothing more is taken, leaving later messages for the outer loop.
    while (!quit && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        quit = message.wParam;
      } else if (const auto input = UserInputOf(message.message);
                 !input || behaviour.takes(*input)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    // Work shorter than ShowAfterMs shows no box; SW_SHOWNOACTIVATE leaves the focus where it was.
    if (GetTickCount64() - start >= Timing::ShowAfterMs && !IsWindowVisible(box)) {
      ShowWindow(box, SW_SHOWNOACTIVATE);
    }
    SendDlgItemMessageW(box, BarId, PBM_SETPOS,
                        static_cast<WPARAM>(Timing::Position(progress.fraction())), 0);
  }
  // The work uses what the caller owns, so it must end before they go.
  worker.join();
  // The guard ends only after the worker has been joined.
  running.reset();
  DestroyWindow(box);
  // Posted after the box is destroyed, so the outer loop sees the quit with its original exit
  // code.
  if (quit) PostQuitMessage(static_cast<int>(*quit));
  worker.finish();
}
