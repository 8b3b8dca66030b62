// The window's message box alone, for the screen test under Wine:
//   razezi_box_probe BUTTONS
// shows the box with the set of buttons BUTTONS (the bitwise union of
// razezi::Button's values) and ends with the value of the button the
// answer stands for as its exit status (0: none).
#include <windows.h>

#include <cstdlib>
#include <cwchar>

#include "app/win32/message_box.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 255;
  const auto buttons = static_cast<razezi::Button>(std::wcstol(argv[1], nullptr, 10));
  return static_cast<int>(
      ShowMessageBox(nullptr, razezi::BoxType::Confirmation, "Which button?", buttons));
}
