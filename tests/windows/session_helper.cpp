// What the screen test under Wine asks of the Windows session, run there in
// the same Wine session as the program:
//   texts        prints the visible top-level windows as a screen reader
//                hears them, in UTF-8: each window's title after "== ",
//                then each of its visible controls as "[x,y wxh] text" in
//                screen coordinates (a box's message, an edit's contents,
//                the buttons' captions; a status bar's parts after the
//                first as "  part N: text")
//   end-session  ends the user's session for the windows of class `class`,
//                as the system does: WM_QUERYENDSESSION, then WM_ENDSESSION
//                with the answer
//   close        asks the window of class `class` to close, as the taskbar
//                or another program does: WM_CLOSE, posted
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/wide_text.h"

namespace {

std::string TextOf(HWND window) {
  // WM_GETTEXT, not GetWindowTextW: another process's controls answer only
  // the message.
  const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const auto copied =
      SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(copied));
  return razezi::Narrowed(text);
}

// Part `part` of another process's status bar: the bar writes the text
// into memory of that process, which is then read from there.
std::string StatusPartOf(HWND bar, int part) {
  const auto length = LOWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, part, 0));
  DWORD id = 0;
  GetWindowThreadProcessId(bar, &id);
  const HANDLE process =
      OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, id);
  if (process == nullptr) return "(unreadable)";
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const std::size_t bytes = text.size() * sizeof(wchar_t);
  void* remote = VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT, PAGE_READWRITE);
  if (remote != nullptr) {
    SendMessageW(bar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(remote));
    ReadProcessMemory(process, remote, text.data(), bytes, nullptr);
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  }
  CloseHandle(process);
  text.resize(length);
  return razezi::Narrowed(text);
}

BOOL CALLBACK PrintControl(HWND control, LPARAM /*unused*/) {
  if (!IsWindowVisible(control)) return TRUE;
  RECT r{};
  GetWindowRect(control, &r);
  std::printf("[%ld,%ld %ldx%ld] %s\n", r.left, r.top, r.right - r.left, r.bottom - r.top,
              TextOf(control).c_str());
  wchar_t type[64] = {};
  GetClassNameW(control, type, 64);
  if (std::wcscmp(type, STATUSCLASSNAMEW) == 0) {
    const auto parts = static_cast<int>(SendMessageW(control, SB_GETPARTS, 0, 0));
    for (int part = 1; part < parts; ++part) {
      std::printf("  part %d: %s\n", part, StatusPartOf(control, part).c_str());
    }
  }
  return TRUE;
}

BOOL CALLBACK PrintWindow(HWND window, LPARAM /*unused*/) {
  if (!IsWindowVisible(window)) return TRUE;
  std::printf("== %s\n", TextOf(window).c_str());
  EnumChildWindows(window, PrintControl, 0);
  return TRUE;
}

int EndSession(const wchar_t* windowClass) {
  const HWND window = FindWindowW(windowClass, nullptr);
  if (window == nullptr) {
    std::fputs("no such window\n", stderr);
    return EXIT_FAILURE;
  }
  constexpr UINT Bound = 30000;
  DWORD_PTR agreed = FALSE;
  if (SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, Bound, &agreed) == 0) {
    std::fputs("no answer to WM_QUERYENDSESSION\n", stderr);
    return EXIT_FAILURE;
  }
  std::printf("%s\n", agreed ? "agreed" : "refused");
  // The program may end inside this message, which then has no answer.
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(window, WM_ENDSESSION, agreed, 0, SMTO_NORMAL, Bound, &ignored);
  return EXIT_SUCCESS;
}

int Close(const wchar_t* windowClass) {
  const HWND window = FindWindowW(windowClass, nullptr);
  if (window == nullptr || !PostMessageW(window, WM_CLOSE, 0, 0)) {
    std::fputs("no such window\n", stderr);
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Lines end as the reader on the other side ends them.
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc == 2 && std::wcscmp(argv[1], L"texts") == 0) {
    return EnumWindows(PrintWindow, 0) ? EXIT_SUCCESS : EXIT_FAILURE;
  }
  if (argc == 3 && std::wcscmp(argv[1], L"end-session") == 0) return EndSession(argv[2]);
  if (argc == 3 && std::wcscmp(argv[1], L"close") == 0) return Close(argv[2]);
  std::fputs("usage: razezi_session_helper texts | end-session CLASS | close CLASS\n", stderr);
  return 2;
}
