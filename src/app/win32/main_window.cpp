/*
 * Builds the program's one top-level window with its menu, series controls, status line and a
 * child plot window, and routes the messages of both windows to one shared WindowBehaviour. Both
 * window classes are registered once per process, and each window finds its MainWindow through the
 * `this` pointer passed at creation and kept in GWLP_USERDATA. The plot's picture lives in
 * surface_ and reaches the screen through WM_PAINT and showDrawing. Every handler runs inside
 * Handled, so an exception goes to the behaviour instead of back into the system's dispatch code.
 */
#include "app/win32/main_window.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "app/main_menu.h"
#include "app/win32/win32_platform.h"
#include "platform/wide_text.h"

namespace {

// The client area of the plot as the window first shows it, and where the
// window goes.
constexpr int PlotWidth = 528;
constexpr int PlotHeight = 317;
// The default frame position; startPlace gets it together with the frame size and the screen
// areas, and returns the place actually used.
constexpr int Left = 200;
constexpr int Top = 108;

// WS_CLIPCHILDREN keeps the main window's own painting off the plot and the controls, which paint
// themselves.
constexpr DWORD Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr wchar_t WindowClass[] = L"RaZeziForm1";
constexpr wchar_t PlotClass[] = L"RaZeziPlot";
// The program's icon among its resources (icon.rc).
constexpr wchar_t ProgramIcon[] = L"RaZezi";
// Menu items are numbered from here in the order of MainMenu1.
constexpr int FirstMenuId = 1000;
// Posted once the window is shown: its first activation, also where the
// system never activates it.
constexpr UINT FirstActivation = WM_APP + 1;

// WM_NCCREATE is the first message that carries lpCreateParams, the `this` given to
// CreateWindowExW, so the pointer is stored there for later messages. Messages sent before it,
// such as WM_GETMINMAXINFO, get null, and the procedures hand those to DefWindowProcW.
template <typename Owner>
Owner* OwnerOf(HWND window, UINT message, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* owner = static_cast<Owner*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    return owner;
  }
  return reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void RegisterClasses(WNDPROC window, WNDPROC plot) {
  // A function-local static, so registration runs once per process however many windows are made;
  // a failure is remembered and every later call throws again. The procedures given on the first
  // call serve every window.
  static const bool registered = [&] {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = window;
    form.hInstance = instance;
    form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    form.hIcon = LoadIconW(instance, ProgramIcon);
    form.hIconSm = static_cast<HICON>(LoadImageW(instance, ProgramIcon, IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXSMICON),
                                                 GetSystemMetrics(SM_CYSMICON), 0));
    // System colour brushes are shared and are never freed by the class.
    form.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    form.lpszClassName = WindowClass;
    WNDCLASSEXW surface{};
    surface.cbSize = sizeof surface;
    // The whole plot is invalidated on every size change, matching the full redraw that WM_SIZE
    // does on surface_.
    surface.style = CS_HREDRAW | CS_VREDRAW;
    surface.lpfnWndProc = plot;
    surface.hInstance = instance;
    surface.hCursor = LoadCursorW(nullptr, IDC_CROSS);
    surface.lpszClassName = PlotClass;
    // Short-circuits: if the form class fails, the plot class is not registered.
    return RegisterClassExW(&form) != 0 && RegisterClassExW(&surface) != 0;
  }();
  if (!registered) throw std::runtime_error("cannot register the window classes");
}

// Consecutive items with the same `menu` share one popup; a change of caption starts a new popup,
// so a caption that returns after another gives a second popup of that name. Ids rise by one per
// item, grayed ones included, so the third item gets 1002 and id - FirstMenuId indexes MainMenu1
// again in onCommand.
HMENU BuildMenu() {
  HMENU bar = CreateMenu();
  HMENU menu = nullptr;
  std::string_view menuCaption;
  int id = FirstMenuId;
  for (const razezi::MenuItem& item : razezi::MainMenu1) {
    if (menu == nullptr || item.menu != menuCaption) {
      menuCaption = item.menu;
      menu = CreatePopupMenu();
      AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(menu),
                  razezi::Widened(item.menu).c_str());
    }
    // An item without a handler only informs.
    AppendMenuW(menu, MF_STRING | (item.handler == nullptr ? MF_GRAYED : 0U),
                static_cast<UINT_PTR>(id), razezi::Widened(item.caption).c_str());
    if (item.mark == razezi::MenuMark::Radio) {
      // Checked, it shows the dot of a choice instead of a check mark.
      MENUITEMINFOW radio{};
      radio.cbSize = sizeof radio;
      radio.fMask = MIIM_FTYPE;
      radio.fType = MFT_STRING | MFT_RADIOCHECK;
      // FALSE makes the id a command id, not a position in the popup.
      SetMenuItemInfoW(menu, static_cast<UINT>(id), FALSE, &radio);
    }
    ++id;
  }
  // Once passed to CreateWindowExW the bar belongs to the window and is destroyed with it.
  return bar;
}

// Adds the work area of `monitor` to the areas at `data`.
BOOL CALLBACK AddScreenArea(HMONITOR monitor, HDC /*dc*/, LPRECT /*bounds*/, LPARAM data) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info) != FALSE) {
    const RECT& work = info.rcWork;
    reinterpret_cast<std::vector<razezi::WindowPlace>*>(data)->push_back(
        {static_cast<int>(work.left), static_cast<int>(work.top),
         static_cast<int>(work.right - work.left), static_cast<int>(work.bottom - work.top)});
  }
  // TRUE keeps the enumeration going even when one monitor's information fails; that monitor is
  // simply left out.
  return TRUE;
}

// The work areas of the screens, the primary screen's first.
std::vector<razezi::WindowPlace> ScreenAreas() {
  std::vector<razezi::WindowPlace> areas;
  const LPARAM data = reinterpret_cast<LPARAM>(&areas);
  // MonitorFromPoint at (0, 0) is the primary screen, added first; EnumDisplayMonitors then adds
  // every screen, the primary one again among them.
  AddScreenArea(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), nullptr, nullptr, data);
  EnumDisplayMonitors(nullptr, nullptr, AddScreenArea, data);
  return areas;
}

// Runs a window's handler of a message. A failure must not cross into the
// system's code that called the window: it is told, and ends the program.
template <typename Handler>
LRESULT Handled(razezi::WindowBehaviour& behaviour, const Handler& handle) {
  try {
    return handle();
  } catch (const std::exception& failure) {
    behaviour.escaped(failure);
  } catch (...) {
    behaviour.escapedUnknown();
  }
  // Reached only when escaped or escapedUnknown returns; 0 is then the message's result.
  return 0;
}

}  // namespace

// The order matters: CreateWindowExW already sends messages, and WindowProcedure sets window_
// during them, while controls_, status_ and plot_ are still empty, which is why layout and the
// show methods check them first.
MainWindow::MainWindow(razezi::TForm1& form, Win32Platform& platform)
    : platform_(platform), behaviour_(form, *this), surface_(PlotWidth, PlotHeight) {
  // The plot draws through the platform from its first resize on.
  platform_.attach(this);
  RegisterClasses(WindowProcedure, PlotProcedure);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  window_ =
      CreateWindowExW(0, WindowClass, razezi::Widened(razezi::Caption).c_str(), Style, Left, Top,
                      CW_USEDEFAULT, CW_USEDEFAULT, nullptr, BuildMenu(), instance, this);
  if (window_ == nullptr) throw std::runtime_error("cannot create the main window");
  // The controls and the status line are created as children of window_, so they must wait for it.
  controls_.emplace(window_);
  status_.emplace(window_);
  // Its first WM_SIZE resizes surface_ to PlotWidth by PlotHeight.
  plot_ = CreateWindowExW(0, PlotClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, PlotWidth, PlotHeight,
                          window_, nullptr, instance, this);
  if (plot_ == nullptr) throw std::runtime_error("cannot create the plot");
  // Space becomes a WM_COMMAND with ArmId and lParam 0, handled by onCommand like a click on the
  // arm control.
  ACCEL space{FVIRTKEY, VK_SPACE, SeriesControls::ArmId};
  accelerators_ = CreateAcceleratorTableW(&space, 1);
  // Needs window_, which receives its WM_TIMER messages.
  Timer1.emplace(window_);

  // The plot keeps its size; the series controls lie beside it and the
  // status line under it.
  RECT frame{0, 0, PlotWidth + SeriesControls::Width, PlotHeight + status_->place()};
  // Turns the wanted client size into a frame size, adding borders, caption and, through TRUE, the
  // menu bar.
  AdjustWindowRectEx(&frame, Style, TRUE, 0);
  const std::vector<razezi::WindowPlace> screens = ScreenAreas();
  const razezi::WindowPlace place =
      behaviour_.startPlace({Left, Top, static_cast<int>(frame.right - frame.left),
                             static_cast<int>(frame.bottom - frame.top)},
                            screens);
  // SWP_NOACTIVATE: the window is still hidden; activation follows from show.
  SetWindowPos(window_, nullptr, place.left, place.top, place.width, place.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// The platform is detached first so nothing draws through a window being destroyed. DestroyWindow
// still sends messages to WindowProcedure, so it runs while behaviour_ and the other members are
// alive.
MainWindow::~MainWindow() {
  platform_.attach(nullptr);
  DestroyWindow(window_);
  DestroyAcceleratorTable(accelerators_);
}

void MainWindow::show() {
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
  // Posted after ShowWindow and UpdateWindow, it is handled behind the messages already queued,
  // and only when shown() returns true.
  if (behaviour_.shown()) PostMessageW(window_, FirstActivation, 0, 0);
}

void MainWindow::close() { onClose(razezi::CloseOrigin::Program); }

void MainWindow::showDrawing() {
  // Copies only when takeDrawn returns true, and not before the plot exists.
  if (!surface_.takeDrawn() || plot_ == nullptr) return;
  const HDC dc = GetDC(plot_);
  surface_.copyTo(dc);
  ReleaseDC(plot_, dc);
}

void MainWindow::showAwaitingArming(bool awaiting) {
  if (controls_) controls_->showAwaitingArming(awaiting);
}

void MainWindow::showStatus(const razezi::StatusTexts& texts) {
  if (status_) status_->display(texts.pointer, texts.series, texts.instrument);
}

// Item 4 maps to command 1004; MF_BYCOMMAND finds it in whichever popup holds it.
void MainWindow::showMenuMark(std::size_t item, bool marked) {
  if (window_ == nullptr) return;
  CheckMenuItem(GetMenu(window_), static_cast<UINT>(FirstMenuId + item),
                MF_BYCOMMAND | (marked ? MF_CHECKED : MF_UNCHECKED));
}

void MainWindow::showMenuText(std::size_t item, std::string_view text) {
  if (window_ == nullptr) return;
  const std::wstring wide = razezi::Widened(text);
  MENUITEMINFOW caption{};
  caption.cbSize = sizeof caption;
  caption.fMask = MIIM_STRING;
  // The cast is for the field's type only; with MIIM_STRING the text is read, and wide lives until
  // the call returns.
  caption.dwTypeData = const_cast<wchar_t*>(wide.c_str());
  SetMenuItemInfoW(GetMenu(window_), static_cast<UINT>(FirstMenuId + item), FALSE, &caption);
}

// Nothing while minimized or maximized, so only a normal frame is reported, in screen coordinates
// and with its borders.
std::optional<razezi::WindowPlace> MainWindow::place() const {
  if (window_ == nullptr || IsIconic(window_) != FALSE || IsZoomed(window_) != FALSE) {
    return std::nullopt;
  }
  RECT frame{};
  if (GetWindowRect(window_, &frame) == FALSE) return std::nullopt;
  return razezi::WindowPlace{static_cast<int>(frame.left), static_cast<int>(frame.top),
                             static_cast<int>(frame.right - frame.left),
                             static_cast<int>(frame.bottom - frame.top)};
}

// The plot takes the left part; if SeriesControls::Width were 200, a client 800 wide would give a
// plot 600 wide, and a client narrower than 200 a plot of width 0.
void MainWindow::layout() {
  if (!status_ || !controls_ || plot_ == nullptr) return;
  RECT client{};
  GetClientRect(window_, &client);
  const int statusHeight = status_->place();
  const int plotWidth = std::max(0, static_cast<int>(client.right) - SeriesControls::Width);
  const int plotHeight = std::max(0, static_cast<int>(client.bottom) - statusHeight);
  // This sends the plot its WM_SIZE, which resizes surface_ and redraws it.
  MoveWindow(plot_, 0, 0, plotWidth, plotHeight, TRUE);
  controls_->place(plotWidth);
}

// Ids outside the control ids and outside [FirstMenuId, FirstMenuId + size of MainMenu1) are
// ignored.
void MainWindow::onCommand(int id) {
  if (id == SeriesControls::StopId) {
    behaviour_.command(&razezi::TForm1::StopEP1Click);
  } else if (id == SeriesControls::ArmId) {
    // Space arrives through the accelerator also while arming is disabled.
    if (controls_->armEnabled()) behaviour_.command(&razezi::TForm1::ArmCapture1Click);
  } else if (id >= FirstMenuId &&
             id < FirstMenuId + static_cast<int>(std::size(razezi::MainMenu1))) {
    const auto handler = razezi::MainMenu1[id - FirstMenuId].handler;
    // Items without a handler are grayed, but a null handler is checked here as well.
    if (handler != nullptr) behaviour_.command(handler);
  }
}

void MainWindow::onClose(razezi::CloseOrigin origin) {
  // The window is destroyed after the message loop, once the exit hooks
  // have run.
  if (behaviour_.closeRequested(origin)) ShowWindow(window_, SW_HIDE);
}

LRESULT MainWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      onCommand(LOWORD(wParam));
      // A clicked control keeps no focus: Space must stay the accelerator.
      if (lParam != 0) SetFocus(window_);
      return 0;
    case WM_TIMER:
      // Other timer ids are swallowed.
      if (wParam == Win32ScanTimer::Id) behaviour_.tick();
      return 0;
    case WM_ACTIVATE:
      // WA_ACTIVE and WA_CLICKACTIVE both count as activation.
      if (LOWORD(wParam) == WA_INACTIVE) {
        behaviour_.deactivated();
      } else {
        behaviour_.activated();
      }
      return 0;
    case FirstActivation:
      behaviour_.firstActivationDue();
      return 0;
    case WM_CLOSE:
      // The program's own close calls onClose directly: whatever sends
      // this message does it for the user.
      onClose(razezi::CloseOrigin::User);
      return 0;
    case WM_QUERYENDSESSION:
      // The session end is never refused.
      return TRUE;
    case WM_ENDSESSION:
      // The system may end the process once this returns, from inside
      // whatever loop runs: running work is waited for here, then the
      // runtime's exit processing runs the exit hooks, which shut the
      // instrument down.
      if (wParam) {
        behaviour_.sessionEnding();
        // std::exit does not destroy WinMain's locals, this window among them; only static objects
        // and the exit processing are run.
        std::exit(behaviour_.exitStatus(EXIT_SUCCESS));
      }
      return 0;
    case WM_SETTINGCHANGE:
      // A null lParam or "intl" means the regional settings may have changed, which includes the
      // decimal separator.
      if (lParam == 0 || std::wcscmp(reinterpret_cast<const wchar_t*>(lParam), L"intl") == 0) {
        platform_.refreshDecimalSeparator();
        behaviour_.localeChanged();
      }
      return 0;
    case WM_SIZE:
      layout();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      // Only the minimum tracking size is set; the other limits keep the system's values.
      limits->ptMinTrackSize = POINT{razezi::MinimumWindowWidth, razezi::MinimumWindowHeight};
      return 0;
    }
    case WM_DRAWITEM:
      // draw reports whether the item was one of the controls'; otherwise the default handling
      // runs.
      if (controls_ && controls_->draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) {
        return TRUE;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT MainWindow::onPlotMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = BeginPaint(plot_, &paint);
      // paint runs before the copy, so whatever it puts on surface_ is in this picture; BeginPaint
      // and EndPaint validate the region.
      behaviour_.paint();
      surface_.copyTo(dc);
      EndPaint(plot_, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // the picture covers every pixel
    case WM_SIZE:
      // The new client size, then a redraw, so the repaint that the class styles request copies a
      // fitting picture.
      surface_.resize(LOWORD(lParam), HIWORD(lParam));
      behaviour_.paint();
      return 0;
    case WM_MOUSEMOVE:
      // TrackMouseEvent lasts until one WM_MOUSELEAVE, so it is asked for once per entry into the
      // plot, and the flag is cleared there to ask again on the next move.
      if (!trackingLeave_) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, plot_, 0};
        trackingLeave_ = TrackMouseEvent(&track) != FALSE;
      }
      // Signed client coordinates of the plot.
      behaviour_.pointerAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_MOUSELEAVE:
      trackingLeave_ = false;
      behaviour_.pointerLeft();
      return 0;
    default:
      return DefWindowProcW(plot_, message, wParam, lParam);
  }
}

LRESULT CALLBACK MainWindow::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
  MainWindow* self = OwnerOf<MainWindow>(window, message, lParam);
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  // Set on the first message that has an owner, before CreateWindowExW returns, so handlers run
  // during creation already see the handle.
  if (self->window_ == nullptr) self->window_ = window;
  return Handled(self->behaviour_, [&] { return self->onMessage(message, wParam, lParam); });
}

LRESULT CALLBACK MainWindow::PlotProcedure(HWND plot, UINT message, WPARAM wParam, LPARAM lParam) {
  MainWindow* self = OwnerOf<MainWindow>(plot, message, lParam);
  if (self == nullptr) return DefWindowProcW(plot, message, wParam, lParam);
  // Also set during creation, before CreateWindowExW for the plot returns.
  if (self->plot_ == nullptr) self->plot_ = plot;
  return Handled(self->behaviour_, [&] { return self->onPlotMessage(message, wParam, lParam); });
}
