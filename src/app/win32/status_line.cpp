#include "app/win32/status_line.h"

#include <commctrl.h>

#include <stdexcept>

#include "platform/wide_text.h"

namespace {

constexpr int Padding = 16;

}  // namespace

StatusLine::StatusLine(HWND parent) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  bar_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0,
                         0, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (bar_ == nullptr) throw std::runtime_error("cannot create the status line");
  layoutParts();
}

int StatusLine::place() {
  SendMessageW(bar_, WM_SIZE, 0, 0);
  layoutParts();
  RECT bounds{};
  GetWindowRect(bar_, &bounds);
  return bounds.bottom - bounds.top;
}

void StatusLine::layoutParts() {
  // The series part is as wide as its text; the pointer part takes the rest.
  const std::wstring series = razezi::Widened(shownSeries_);
  const HDC dc = GetDC(bar_);
  const HGDIOBJ oldFont =
      SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(bar_, WM_GETFONT, 0, 0)));
  SIZE extent{};
  GetTextExtentPoint32W(dc, series.c_str(), static_cast<int>(series.size()), &extent);
  SelectObject(dc, oldFont);
  ReleaseDC(bar_, dc);
  RECT client{};
  GetClientRect(bar_, &client);
  const int grip = GetSystemMetrics(SM_CXVSCROLL);
  int edges[2] = {client.right - grip - extent.cx - Padding, -1};
  if (edges[0] < 0) edges[0] = 0;
  SendMessageW(bar_, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
  SendMessageW(bar_, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(series.c_str()));
}

void StatusLine::display(const std::string& pointer, const std::string& series) {
  if (pointer != shownPointer_) {
    shownPointer_ = pointer;
    const std::wstring text = razezi::Widened(pointer);
    SendMessageW(bar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  if (series != shownSeries_) {
    shownSeries_ = series;
    layoutParts();
  }
}
