/*
 * Creates two owner-drawn buttons in a column on the parent, the stop bulb above the arm bulb, and
 * one tooltip control that watches both. The constructor makes the buttons and the tooltips,
 * registers one tool per button and starts with arming disabled. The parent then calls place when
 * it lays out, showAwaitingArming as the series changes, and passes each WM_DRAWITEM to draw.
 * Drawing reads each button's pressed and disabled state every time it paints.
 */
#include "app/win32/series_controls.h"

#include <commctrl.h>

#include <stdexcept>
#include <string>

#include "app/window_behaviour.h"
#include "platform/wide_text.h"

namespace {

// Buttons are square; in the 56-pixel column they leave (56 - 52) / 2 = 2 pixels on each side.
constexpr int ButtonSize = 52;
// Space above the stop button and between the two: stop at y = 2, arm at 2 * 2 + 52 = 56.
constexpr int Gap = 2;
constexpr int Bulb = 32;  // the bulb's drawing, square

HWND CreateBulbButton(HWND parent, int id, const razezi::BulbText& text) {
  // The control id goes in the menu slot, so WM_COMMAND reports StopId or ArmId; being
  // owner-drawn, the button paints nothing itself.
  HWND button = CreateWindowExW(0, L"BUTTON", razezi::Widened(text.caption).c_str(),
                                WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0, 0, ButtonSize, ButtonSize,
                                parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                GetModuleHandleW(nullptr), nullptr);
  if (button == nullptr) throw std::runtime_error("cannot create the series controls");
  return button;
}

// The tooltip of `button`; the tooltip control watches the button itself.
void AddToolTip(HWND tips, HWND button, const razezi::BulbText& text) {
  std::wstring tip = razezi::Widened(text.toolTip);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  // TTF_IDISHWND makes uId the button's handle, so the tool covers the whole button; TTF_SUBCLASS
  // lets the tooltip see the button's mouse messages without the parent relaying them.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = GetParent(button);
  tool.uId = reinterpret_cast<UINT_PTR>(button);
  tool.lpszText = tip.data();
  // TTM_ADDTOOLW returns TRUE on success.
  if (!SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool))) {
    throw std::runtime_error("cannot give the series controls their tooltips");
  }
}

HWND CreateToolTips(HWND parent) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  // TTS_ALWAYSTIP shows tips even while the parent is inactive; owned by the parent, the popup
  // goes when the parent is destroyed.
  HWND tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
  if (tips == nullptr) throw std::runtime_error("cannot create the series controls' tooltips");
  return tips;
}

// A light bulb: a glass of `glass` over a gray screw base, its top left
// corner at (x, y).
void DrawBulb(HDC dc, int x, int y, COLORREF glass) {
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(40, 40, 40));
  HBRUSH glassBrush = CreateSolidBrush(glass);
  HBRUSH baseBrush = CreateSolidBrush(RGB(150, 150, 150));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, glassBrush);
  // All within the 32-pixel square: glass 20 pixels across from (6, 2), base 10 wide from y 21 to
  // 29, overlapping the glass by one row, with thread lines at 24 and 27.
  Ellipse(dc, x + 6, y + 2, x + 26, y + 22);
  SelectObject(dc, baseBrush);
  Rectangle(dc, x + 11, y + 21, x + 21, y + 29);
  MoveToEx(dc, x + 11, y + 24, nullptr);
  LineTo(dc, x + 21, y + 24);
  MoveToEx(dc, x + 11, y + 27, nullptr);
  LineTo(dc, x + 21, y + 27);
  // The old objects go back into the DC before the new ones are deleted, since a selected GDI
  // object is still in use.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(baseBrush);
  DeleteObject(glassBrush);
  DeleteObject(pen);
}

}  // namespace

SeriesControls::SeriesControls(HWND parent)
    : stop_(CreateBulbButton(parent, StopId, razezi::StopBulb)),
      arm_(CreateBulbButton(parent, ArmId, razezi::ArmBulb)),
      tips_(CreateToolTips(parent)) {
  AddToolTip(tips_, stop_, razezi::StopBulb);
  AddToolTip(tips_, arm_, razezi::ArmBulb);
  // Arming stays disabled until showAwaitingArming(true).
  EnableWindow(arm_, FALSE);
}

void SeriesControls::place(int left) {
  // With left = 100, both buttons sit at x = 102.
  const int x = left + (Width - ButtonSize) / 2;
  MoveWindow(stop_, x, Gap, ButtonSize, ButtonSize, TRUE);
  MoveWindow(arm_, x, 2 * Gap + ButtonSize, ButtonSize, ButtonSize, TRUE);
  // A button moved into the strip that enlarging the window uncovers is not
  // always drawn again by the move: it would stay blank until something
  // else repaints it.
  for (HWND button : {stop_, arm_}) {
    // RDW_UPDATENOW paints before returning instead of waiting for a WM_PAINT.
    RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  }
}

void SeriesControls::showAwaitingArming(bool awaiting) {
  // EnableWindow is called only when the state differs, so repeating the same value does nothing.
  if (armEnabled() != awaiting) EnableWindow(arm_, awaiting ? TRUE : FALSE);
}

bool SeriesControls::draw(const DRAWITEMSTRUCT& item) const {
  // False lets the caller draw another owner-drawn control itself.
  if (item.hwndItem != stop_ && item.hwndItem != arm_) return false;
  const HDC dc = item.hDC;
  RECT box = item.rcItem;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &box, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  // A pressed button sinks its edge and shifts bulb and label one pixel right and down.
  const int shift = pressed ? 1 : 0;
  COLORREF glass = item.hwndItem == stop_ ? RGB(45, 45, 60) : RGB(255, 215, 60);
  // Disabled gray replaces the glass colour of either bulb.
  if (disabled) glass = RGB(200, 200, 200);
  // In a 52-pixel button the 32-pixel bulb starts (52 - 32) / 2 = 10 pixels in, 2 from the top.
  DrawBulb(dc, box.left + (box.right - box.left - Bulb) / 2 + shift, box.top + 2 + shift, glass);
  // The label lies under the bulb, from y 32 to 50 in an unpressed 52-pixel button.
  RECT label{box.left, box.top + Bulb + shift, box.right, box.bottom - 2 + shift};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  const std::wstring caption =
      razezi::Widened(item.hwndItem == stop_ ? razezi::StopBulb.caption : razezi::ArmBulb.caption);
  DrawTextW(dc, caption.c_str(), -1, &label, DT_CENTER | DT_TOP | DT_SINGLELINE);
  SelectObject(dc, oldFont);
  return true;
}
