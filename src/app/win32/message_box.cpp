#include "app/win32/message_box.h"

#include <stdexcept>
#include <string>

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

// The box whose buttons the hook below gives their captions. A tick can open
// a box inside another one's loop, but only after that one has been
// activated, so one box at a time is ever waiting here.
thread_local const FixedButtonBox* Relabelled = nullptr;
thread_local HHOOK RelabelHook = nullptr;

LRESULT CALLBACK RelabelOnActivation(int code, WPARAM wParam, LPARAM lParam) {
  const LRESULT next = CallNextHookEx(RelabelHook, code, wParam, lParam);
  if (code == HCBT_ACTIVATE && Relabelled != nullptr) {
    const HWND box = reinterpret_cast<HWND>(wParam);
    for (std::size_t i = 0; i < Relabelled->count; ++i) {
      const razezi::FixedButtonRole& role = Relabelled->roles[i];
      if (!role.caption.empty()) {
        SetDlgItemTextW(box, static_cast<int>(role.id), razezi::Widened(role.caption).c_str());
      }
    }
    Relabelled = nullptr;
    UnhookWindowsHookEx(RelabelHook);
    RelabelHook = nullptr;
  }
  return next;
}

bool NeedsCaptions(const FixedButtonBox& box) {
  for (std::size_t i = 0; i < box.count; ++i) {
    if (!box.roles[i].caption.empty()) return true;
  }
  return false;
}

}  // namespace

razezi::Button ShowMessageBox(HWND owner, razezi::BoxType type, std::string_view text,
                              razezi::Button buttons) {
  const FixedButtonBox box = razezi::FixedButtonBoxFor(buttons);
  if (NeedsCaptions(box)) {
    RelabelHook = SetWindowsHookExW(WH_CBT, RelabelOnActivation, nullptr, GetCurrentThreadId());
    if (RelabelHook == nullptr) throw std::runtime_error("cannot caption the message box");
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
  return box.buttonOf(id);
}
