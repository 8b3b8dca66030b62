/*
 * Shows the system's message box with the button set, icon and program caption derived from
 * razezi's types, and gives buttons new captions or hides one when the chosen set calls for it.
 * Relabelling needs a CBT hook on this thread, set before MessageBoxW and removed by the hook
 * itself when the box is first activated. The static_asserts let the set pass unchanged into
 * MessageBoxW's flags and its result come back as a FixedButtonId.
 */
#include "app/win32/message_box.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/dialog_rules.h"
#include "app/fixed_button_sets.h"
#include "app/window_behaviour.h"
#include "platform/wide_text.h"

namespace {

using razezi::FixedButtonBox;
using razezi::FixedButtonId;
using razezi::FixedButtonSet;

static_assert(static_cast<UINT>(FixedButtonSet::Ok) == MB_OK);
static_assert(static_cast<UINT>(FixedButtonSet::OkCancel) == MB_OKCANCEL);
static_assert(static_cast<UINT>(FixedButtonSet::AbortRetryIgnore) == MB_ABORTRETRYIGNORE);
static_assert(static_cast<UINT>(FixedButtonSet::YesNoCancel) == MB_YESNOCANCEL);
static_assert(static_cast<UINT>(FixedButtonSet::YesNo) == MB_YESNO);
static_assert(static_cast<UINT>(FixedButtonSet::RetryCancel) == MB_RETRYCANCEL);
static_assert(static_cast<int>(FixedButtonId::Ok) == IDOK);
static_assert(static_cast<int>(FixedButtonId::Cancel) == IDCANCEL);
static_assert(static_cast<int>(FixedButtonId::Abort) == IDABORT);
static_assert(static_cast<int>(FixedButtonId::Retry) == IDRETRY);
static_assert(static_cast<int>(FixedButtonId::Ignore) == IDIGNORE);
static_assert(static_cast<int>(FixedButtonId::Yes) == IDYES);
static_assert(static_cast<int>(FixedButtonId::No) == IDNO);

// Throws for a value outside the four enumerators.
UINT IconOf(razezi::BoxType type) {
  switch (type) {
    case razezi::BoxType::Error:
      return MB_ICONERROR;
    case razezi::BoxType::Warning:
      return MB_ICONWARNING;
    case razezi::BoxType::Information:
      return MB_ICONINFORMATION;
    case razezi::BoxType::Confirmation:
      return MB_ICONQUESTION;
  }
  throw std::invalid_argument("unknown message box type");
}

// Hides `hidden`, the last button of the box's row, and moves the others
// right by half the room it leaves, so that the row stays centred.
void HideLastButton(HWND box, HWND hidden) {
  // Screen coordinates; a button counts as part of the row when its top equals the hidden one's.
  RECT gone{};
  GetWindowRect(hidden, &gone);
  ShowWindow(hidden, SW_HIDE);
  // Not IsWindowVisible: the box itself is not shown yet.
  const auto shown = [](HWND child) {
    return (GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE) != 0;
  };
  std::vector<HWND> row;
  // Starts at the hidden button's left, so the others' right edges only widen it. With the hidden
  // button at 300..375 and the rest ending at 290, by is (375 - 290) / 2 = 42.
  LONG right = gone.left;
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    RECT r{};
    GetWindowRect(child, &r);
    if (!shown(child) || r.top != gone.top) continue;
    row.push_back(child);
    right = std::max(right, r.right);
  }
  const LONG by = (gone.right - right) / 2;
  for (HWND button : row) {
    RECT r{};
    GetWindowRect(button, &r);
    // SetWindowPos places a child in its parent's client coordinates; the rectangle is its two
    // corner points.
    MapWindowPoints(HWND_DESKTOP, box, reinterpret_cast<POINT*>(&r), 2);
    SetWindowPos(button, nullptr, r.left + by, r.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// The box whose buttons the hook below gives their captions, or hides. A tick can open
// a box inside another one's loop, but only after that one has been
// activated, so one box at a time is ever waiting here.
thread_local const FixedButtonBox* Relabelled = nullptr;
thread_local HHOOK RelabelHook = nullptr;

// CallNextHookEx runs first so other hooks see every event. On the first activation wParam is the
// box; the buttons are found by their ids, which equal the FixedButtonId values, and the hook then
// removes itself so later activations are left alone.
LRESULT CALLBACK RelabelOnActivation(int code, WPARAM wParam, LPARAM lParam) {
  const LRESULT next = CallNextHookEx(RelabelHook, code, wParam, lParam);
  if (code == HCBT_ACTIVATE && Relabelled != nullptr) {
    const HWND box = reinterpret_cast<HWND>(wParam);
    for (std::size_t i = 0; i < Relabelled->count; ++i) {
      const razezi::FixedButtonRole& role = Relabelled->roles[i];
      const HWND button = GetDlgItem(box, static_cast<int>(role.id));
      if (role.hidden) {
        HideLastButton(box, button);
      } else if (!role.caption.empty()) {
        SetWindowTextW(button, razezi::Widened(role.caption).c_str());
      }
    }
    Relabelled = nullptr;
    UnhookWindowsHookEx(RelabelHook);
    RelabelHook = nullptr;
  }
  return next;
}

// A hook is needed only for a set with a custom caption or a hidden button.
bool NeedsHook(const FixedButtonBox& box) {
  for (std::size_t i = 0; i < box.count; ++i) {
    if (!box.roles[i].caption.empty() || box.roles[i].hidden) return true;
  }
  return false;
}

}  // namespace

razezi::Button ShowMessageBox(HWND owner, razezi::BoxType type, std::string_view text,
                              razezi::Button buttons) {
  const FixedButtonBox box = razezi::FixedButtonBoxFor(buttons);
  if (NeedsHook(box)) {
    RelabelHook = SetWindowsHookExW(WH_CBT, RelabelOnActivation, nullptr, GetCurrentThreadId());
    if (RelabelHook == nullptr) throw std::runtime_error("cannot caption the message box");
    // Points at the local box, which outlives the MessageBoxW call during which the hook reads it.
    Relabelled = &box;
  }
  const std::wstring lines = razezi::Widened(BoxLines(text, "\r\n"));
  const std::wstring caption = razezi::Widened(razezi::Caption);
  const int id = MessageBoxW(owner, lines.c_str(), caption.c_str(),
                             static_cast<UINT>(box.set) | IconOf(type) | MB_APPLMODAL);
  if (RelabelHook != nullptr) {
    // The box never came up.
    UnhookWindowsHookEx(RelabelHook);
    RelabelHook = nullptr;
    Relabelled = nullptr;
  }
  // MessageBoxW returns 0 when the box could not be shown; buttonOf maps the id back.
  return box.buttonOf(id);
}
