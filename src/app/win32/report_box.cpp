#include "app/win32/report_box.h"

#include <algorithm>
#include <string>

#include "app/dialog_rules.h"
#include "app/fixed_button_sets.h"
#include "app/win32/dialog_template.h"
#include "app/window_behaviour.h"
#include "platform/wide_text.h"

namespace {

using razezi::Button;
using razezi::FixedButtonBox;

constexpr int ReportId = 100;
// Of the screen's work area, the most the report takes before it scrolls.
constexpr int MaxWidthPercent = 80;
constexpr int MaxHeightPercent = 70;
constexpr int FontPoints = 9;

struct ReportBoxState {
  std::wstring caption;
  std::wstring text;
  FixedButtonBox box;
  int defaultId = 0;
  int escapeId = 0;  // 0: Escape and the close box do nothing
  HFONT font = nullptr;
};

int IdOf(const FixedButtonBox& box, Button button) {
  for (std::size_t i = 0; i < box.count; ++i) {
    if (box.roles[i].stands == button) return static_cast<int>(box.roles[i].id);
  }
  return 0;
}

// The buttons the box shows: a hidden one is left out of the dialog, and
// Escape and the close box, which press it, end the dialog with its id.
std::size_t ShownButtons(const FixedButtonBox& box) {
  std::size_t shown = 0;
  for (std::size_t i = 0; i < box.count; ++i) shown += box.roles[i].hidden ? 0 : 1;
  return shown;
}

// The extent of `text` in the dialog's font for the report, in pixels.
SIZE TextExtent(HWND dialog, HFONT font, const std::wstring& text) {
  const HDC dc = GetDC(dialog);
  const HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SIZE extent{0, 0};
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(L"\r\n", start);
    if (end == std::wstring::npos) end = text.size();
    SIZE line{};
    GetTextExtentPoint32W(dc, text.c_str() + start, static_cast<int>(end - start), &line);
    extent.cx = std::max(extent.cx, line.cx);
    extent.cy += metrics.tmHeight;
    start = end + 2;
  }
  // A line to spare: the edit's formatting rectangle lies inside its
  // client area.
  extent.cy += metrics.tmHeight;
  SelectObject(dc, old);
  ReleaseDC(dialog, dc);
  return extent;
}

HFONT FixedPitchFont(HWND dialog) {
  const HDC dc = GetDC(dialog);
  const int height = -MulDiv(FontPoints, GetDeviceCaps(dc, LOGPIXELSY), 72);
  ReleaseDC(dialog, dc);
  return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     FIXED_PITCH | FF_MODERN, L"Courier New");
}

// Sizes the report to its text, within the work area, with the buttons in a
// row under it on the right, and centres the box over its owner.
void Layout(HWND dialog, const ReportBoxState& state) {
  RECT units{4, 4, 50, 14};  // margin and button size in dialog units
  MapDialogRect(dialog, &units);
  const int margin = units.left;
  const int buttonWidth = units.right;
  const int buttonHeight = units.bottom;

  const SIZE extent = TextExtent(dialog, state.font, state.text);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int scroll = GetSystemMetrics(SM_CXVSCROLL);
  const int border = 2 * GetSystemMetrics(SM_CXEDGE) + 2 * margin;
  const int buttonsWidth =
      static_cast<int>(ShownButtons(state.box)) * (buttonWidth + margin) - margin;
  const int reportWidth =
      std::clamp(static_cast<int>(extent.cx) + scroll + border, buttonsWidth,
                 static_cast<int>(work.right - work.left) * MaxWidthPercent / 100);
  const int reportHeight =
      std::min(static_cast<int>(extent.cy) + scroll + border,
               static_cast<int>(work.bottom - work.top) * MaxHeightPercent / 100);

  RECT frame{0, 0, reportWidth + 2 * margin, reportHeight + buttonHeight + 3 * margin};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  RECT over{work};
  if (const HWND owner = GetWindow(dialog, GW_OWNER); owner != nullptr) GetWindowRect(owner, &over);
  const int left =
      std::clamp(static_cast<int>((over.left + over.right - width) / 2),
                 static_cast<int>(work.left), std::max<int>(work.left, work.right - width));
  const int top =
      std::clamp(static_cast<int>((over.top + over.bottom - height) / 2),
                 static_cast<int>(work.top), std::max<int>(work.top, work.bottom - height));
  SetWindowPos(dialog, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);

  SetWindowPos(GetDlgItem(dialog, ReportId), nullptr, margin, margin, reportWidth, reportHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
  int x = margin + reportWidth - buttonsWidth;
  const int y = 2 * margin + reportHeight;
  for (std::size_t i = 0; i < state.box.count; ++i) {
    if (state.box.roles[i].hidden) continue;
    SetWindowPos(GetDlgItem(dialog, static_cast<int>(state.box.roles[i].id)), nullptr, x, y,
                 buttonWidth, buttonHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    x += buttonWidth + margin;
  }
}

INT_PTR CALLBACK ReportBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<ReportBoxState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      state = reinterpret_cast<ReportBoxState*>(lParam);
      SetWindowTextW(dialog, state->caption.c_str());
      state->font = FixedPitchFont(dialog);
      const HWND report = GetDlgItem(dialog, ReportId);
      SendMessageW(report, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);
      SetWindowTextW(report, state->text.c_str());
      Layout(dialog, *state);
      // On the button Enter presses, not on the report, which would select
      // all of its text.
      if (state->defaultId != 0) {
        SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(state->defaultId), 0);
        SetFocus(GetDlgItem(dialog, state->defaultId));
      }
      return state->defaultId == 0;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == ReportId || state == nullptr) return FALSE;
      if (id == IDCANCEL && state->box.buttonOf(IDCANCEL) == Button::None) {
        // Escape or the close box, on a box without a Cancel button.
        if (state->escapeId != 0) EndDialog(dialog, state->escapeId);
        return TRUE;
      }
      if (id == IDOK && state->box.buttonOf(IDOK) == Button::None) {
        if (state->defaultId != 0) EndDialog(dialog, state->defaultId);
        return TRUE;
      }
      EndDialog(dialog, id);
      return TRUE;
    }
    case WM_DESTROY:
      if (state != nullptr && state->font != nullptr) DeleteObject(state->font);
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

razezi::Button ShowReportBox(HWND owner, std::string_view title, std::string_view text,
                             razezi::Button buttons) {
  ReportBoxState state;
  state.caption = razezi::Widened(std::string(razezi::Caption) + " - " + std::string(title));
  state.text = razezi::Widened(BoxLines(text, "\r\n"));
  state.box = razezi::FixedButtonBoxFor(buttons);
  state.defaultId = IdOf(state.box, DefaultButton(buttons));
  // Where Escape stands for no button, the hidden Cancel's, which ends the
  // box without an answer.
  state.escapeId = IdOf(state.box, EscapeButton(buttons));

  // Placed and sized at WM_INITDIALOG, once the text can be measured.
  DialogTemplate layout(L"MS Shell Dlg",
                        DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 200, 100,
                        1 + ShownButtons(state.box));
  layout.item(ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL |
                  WS_HSCROLL | WS_BORDER | WS_TABSTOP,
              0, 0, 10, 10, ReportId, DialogTemplate::Edit, L"");
  for (std::size_t i = 0; i < state.box.count; ++i) {
    const razezi::FixedButtonRole& role = state.box.roles[i];
    if (role.hidden) continue;
    const int id = static_cast<int>(role.id);
    const std::wstring caption =
        razezi::Widened(role.caption.empty() ? razezi::ButtonCaption(role.stands) : role.caption);
    layout.item((id == state.defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP, 0, 0, 10,
                10, id, DialogTemplate::Button, caption.c_str());
  }
  const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), layout.get(), owner,
                                                 ReportBoxProc, reinterpret_cast<LPARAM>(&state));
  return result <= 0 ? Button::None : state.box.buttonOf(static_cast<int>(result));
}
