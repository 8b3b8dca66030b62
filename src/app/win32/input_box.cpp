#include "app/win32/input_box.h"

#include "app/win32/dialog_template.h"
#include "platform/wide_text.h"

namespace {

constexpr int PromptId = 100;
constexpr int EditId = 101;

struct InputBoxState {
  std::wstring caption;
  std::wstring prompt;
  std::wstring text;
};

INT_PTR CALLBACK InputBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      const auto* state = reinterpret_cast<const InputBoxState*>(lParam);
      SetWindowTextW(dialog, state->caption.c_str());
      SetDlgItemTextW(dialog, PromptId, state->prompt.c_str());
      SetDlgItemTextW(dialog, EditId, state->text.c_str());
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
  // Sizes in dialog units: the prompt over the edit field, the buttons under
  // it on the right.
  DialogTemplate layout(L"MS Shell Dlg",
                        DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                        180, 63, 4);
  layout.item(SS_LEFT | SS_NOPREFIX, 8, 6, 164, 10, PromptId, DialogTemplate::Static, L"");
  layout.item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 8, 19, 164, 12, EditId, DialogTemplate::Edit,
              L"");
  layout.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 68, 41, 50, 14, IDOK, DialogTemplate::Button, L"OK");
  layout.item(BS_PUSHBUTTON | WS_TABSTOP, 122, 41, 50, 14, IDCANCEL, DialogTemplate::Button,
              L"Cancel");

  InputBoxState state{razezi::Widened(caption), razezi::Widened(prompt),
                      razezi::Widened(defaultText)};
  const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), layout.get(), owner,
                                                 InputBoxProc, reinterpret_cast<LPARAM>(&state));
  if (result != IDOK) return std::nullopt;
  return razezi::Narrowed(state.text);
}
