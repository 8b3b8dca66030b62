#include "app/win32/input_box.h"

#include <algorithm>
#include <vector>

#include "app/dialog_rules.h"
#include "app/win32/dialog_template.h"
#include "platform/wide_text.h"

namespace {

constexpr int PromptId = 100;
constexpr int EditId = 101;

struct InputBoxState {
  std::wstring caption;
  std::vector<std::wstring> lines;  // the label over the edit field
  std::wstring text;
};

// The widest of `lines` in `font`, in pixels, and the height of a line.
SIZE LinesExtent(HWND dialog, HGDIOBJ font, const std::vector<std::wstring>& lines) {
  const HDC dc = GetDC(dialog);
  const HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SIZE extent{0, metrics.tmHeight};
  for (const std::wstring& line : lines) {
    SIZE size{};
    GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &size);
    extent.cx = std::max(extent.cx, size.cx);
  }
  SelectObject(dc, old);
  ReleaseDC(dialog, dc);
  return extent;
}

// The caption's width in the title bar's font; 0 when the system does not
// tell that font.
int CaptionWidth(HWND dialog, const std::wstring& caption) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return 0;
  const HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
  if (font == nullptr) return 0;
  const int width = static_cast<int>(LinesExtent(dialog, font, {caption}).cx);
  DeleteObject(font);
  return width;
}

// Sizes the box to its texts: the label's lines over the edit field, the
// buttons under it on the right, the client area wide enough for the label
// and for the caption in the title bar beside the close button. The box
// stays centred where the system placed it.
void Layout(HWND dialog, const InputBoxState& state) {
  RECT units{8, 6, 50, 14};  // margin, gap and button size in dialog units
  MapDialogRect(dialog, &units);
  const int margin = units.left;
  const int gap = units.top;
  const int buttonWidth = units.right;
  const int buttonHeight = units.bottom;
  RECT editUnits{0, 0, 0, 12};
  MapDialogRect(dialog, &editUnits);
  const int editHeight = editUnits.bottom;

  const HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  const SIZE label = LinesExtent(dialog, font, state.lines);
  RECT client{};
  GetClientRect(dialog, &client);
  InputBoxMeasures measures;
  measures.caption = CaptionWidth(dialog, state.caption);
  // The close button, with room on each side of it.
  measures.titleBarExtra = 2 * GetSystemMetrics(SM_CXSIZE);
  measures.label = static_cast<int>(label.cx);
  measures.margins = 2 * margin;
  measures.minimum = static_cast<int>(client.right - client.left);
  const int width = InputBoxWidth(measures);
  const int labelHeight = static_cast<int>(label.cy) * static_cast<int>(state.lines.size());
  const int editTop = margin + labelHeight + gap;
  const int buttonTop = editTop + editHeight + 2 * gap;
  const int height = buttonTop + buttonHeight + margin;

  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
  RECT placed{};
  GetWindowRect(dialog, &placed);
  const int outerWidth = frame.right - frame.left;
  const int outerHeight = frame.bottom - frame.top;
  const int left = (placed.left + placed.right - outerWidth) / 2;
  const int top = (placed.top + placed.bottom - outerHeight) / 2;
  SetWindowPos(dialog, nullptr, left, top, outerWidth, outerHeight, SWP_NOZORDER | SWP_NOACTIVATE);

  const UINT place = SWP_NOZORDER | SWP_NOACTIVATE;
  SetWindowPos(GetDlgItem(dialog, PromptId), nullptr, margin, margin, width - 2 * margin,
               labelHeight, place);
  SetWindowPos(GetDlgItem(dialog, EditId), nullptr, margin, editTop, width - 2 * margin, editHeight,
               place);
  const int cancelLeft = width - margin - buttonWidth;
  SetWindowPos(GetDlgItem(dialog, IDCANCEL), nullptr, cancelLeft, buttonTop, buttonWidth,
               buttonHeight, place);
  SetWindowPos(GetDlgItem(dialog, IDOK), nullptr, cancelLeft - gap - buttonWidth, buttonTop,
               buttonWidth, buttonHeight, place);
}

INT_PTR CALLBACK InputBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      const auto* state = reinterpret_cast<const InputBoxState*>(lParam);
      SetWindowTextW(dialog, state->caption.c_str());
      std::wstring label;
      for (const std::wstring& line : state->lines) {
        if (!label.empty()) label += L"\r\n";
        label += line;
      }
      SetDlgItemTextW(dialog, PromptId, label.c_str());
      SetDlgItemTextW(dialog, EditId, state->text.c_str());
      Layout(dialog, *state);
      const HWND edit = GetDlgItem(dialog, EditId);
      SendMessageW(edit, EM_SETSEL, 0, -1);
      SetFocus(edit);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        auto* state = reinterpret_cast<InputBoxState*>(GetWindowLongPtrW(dialog, DWLP_USER));
        const HWND edit = GetDlgItem(dialog, EditId);
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
        const int length = GetWindowTextW(edit, text.data(), static_cast<int>(text.size()));
        text.resize(static_cast<std::size_t>(length));
        state->text = std::move(text);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

std::optional<std::string> ShowInputBox(HWND owner, std::string_view caption,
                                        std::string_view prompt, std::string_view defaultText) {
  // The smallest box, in dialog units; its items are placed and the box
  // sized to its texts at WM_INITDIALOG, once they can be measured.
  DialogTemplate layout(L"MS Shell Dlg",
                        DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                        180, 63, 4);
  layout.item(SS_LEFT | SS_NOPREFIX, 8, 6, 164, 10, PromptId, DialogTemplate::Static, L"");
  layout.item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 8, 19, 164, 12, EditId, DialogTemplate::Edit,
              L"");
  layout.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 68, 41, 50, 14, IDOK, DialogTemplate::Button, L"OK");
  layout.item(BS_PUSHBUTTON | WS_TABSTOP, 122, 41, 50, 14, IDCANCEL, DialogTemplate::Button,
              L"Cancel");

  InputBoxState state{razezi::Widened(caption), {}, razezi::Widened(defaultText)};
  for (const std::string& line : InputBoxLabelLines(caption, prompt)) {
    state.lines.push_back(razezi::Widened(line));
  }
  const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), layout.get(), owner,
                                                 InputBoxProc, reinterpret_cast<LPARAM>(&state));
  if (result != IDOK) return std::nullopt;
  return razezi::Narrowed(state.text);
}
