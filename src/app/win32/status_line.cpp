/*
 * Shows three texts in a common-controls status bar: the pointer's at left, the series's and the
 * instrument's at right, whose parts are as wide as their texts. display keeps the texts last
 * shown and sends only a changed one; a changed series or instrument text recomputes all part
 * edges. place must follow each resize of the parent, letting the bar move itself to the bottom
 * and recomputing edges for the new width.
 */
#include "app/win32/status_line.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>

#include "platform/wide_text.h"

namespace {

// Added to each nonempty text's measured width, so the text is not clipped at its part's border.
constexpr int Padding = 16;

}  // namespace

StatusLine::StatusLine(HWND parent) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  // Made with zero size: the bar sizes and places itself on WM_SIZE.
  bar_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0,
                         0, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (bar_ == nullptr) throw std::runtime_error("cannot create the status line");
  layoutParts();
}

int StatusLine::place() {
  // A status bar answers WM_SIZE by fitting itself to the parent's width at its bottom, whatever
  // the parameters.
  SendMessageW(bar_, WM_SIZE, 0, 0);
  layoutParts();
  RECT bounds{};
  GetWindowRect(bar_, &bounds);
  return bounds.bottom - bounds.top;
}

namespace {

int TextWidth(HWND bar, const std::wstring& text) {
  // An empty text takes no width, not even padding, so its part collapses to nothing.
  if (text.empty()) return 0;
  const HDC dc = GetDC(bar);
  const HGDIOBJ oldFont =
      SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(bar, WM_GETFONT, 0, 0)));
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  SelectObject(dc, oldFont);
  ReleaseDC(bar, dc);
  return extent.cx + Padding;
}

}  // namespace

void StatusLine::layoutParts() {
  // The series and instrument parts are as wide as their texts; the pointer
  // part takes the rest.
  const std::wstring series = razezi::Widened(shownSeries_);
  const std::wstring instrument = razezi::Widened(shownInstrument_);
  RECT client{};
  GetClientRect(bar_, &client);
  const int grip = GetSystemMetrics(SM_CXVSCROLL);
  // Right edges of the parts; -1 carries the last part to the bar's right end. Client 600, grip
  // 17, instrument 80, series 120 give edges 383, 503, -1; max keeps edges from going negative on
  // a narrow bar.
  int edges[3] = {0, 0, -1};
  edges[1] = std::max(0, static_cast<int>(client.right) - grip - TextWidth(bar_, instrument));
  edges[0] = std::max(0, edges[1] - TextWidth(bar_, series));
  SendMessageW(bar_, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges));
  SendMessageW(bar_, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(series.c_str()));
  SendMessageW(bar_, SB_SETTEXTW, 2, reinterpret_cast<LPARAM>(instrument.c_str()));
}

void StatusLine::display(const std::string& pointer, const std::string& series,
                         const std::string& instrument) {
  if (pointer != shownPointer_) {
    shownPointer_ = pointer;
    const std::wstring text = razezi::Widened(pointer);
    SendMessageW(bar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  if (series != shownSeries_ || instrument != shownInstrument_) {
    shownSeries_ = series;
    shownInstrument_ = instrument;
    layoutParts();
  }
}
