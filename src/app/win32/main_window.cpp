#include "app/win32/main_window.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <functional>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "acquisition/pointer_readout.h"
#include "app/main_menu.h"
#include "app/win32/win32_platform.h"
#include "datafiles/episodic_capture.h"
#include "platform/wide_text.h"

namespace {

// The client area of the plot as the window first shows it, and where the
// window goes.
constexpr int PlotWidth = 528;
constexpr int PlotHeight = 317;
constexpr int Left = 200;
constexpr int Top = 108;

constexpr DWORD Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr wchar_t WindowClass[] = L"RaZeziForm1";
constexpr wchar_t PlotClass[] = L"RaZeziPlot";
// Menu items are numbered from here in the order of MainMenu1.
constexpr int FirstMenuId = 1000;
// Posted once the window is shown: its first activation, also where the
// system never activates it.
constexpr UINT FirstActivation = WM_APP + 1;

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
  static const bool registered = [&] {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = window;
    form.hInstance = instance;
    form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    form.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    form.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    form.lpszClassName = WindowClass;
    WNDCLASSEXW surface{};
    surface.cbSize = sizeof surface;
    surface.style = CS_HREDRAW | CS_VREDRAW;
    surface.lpfnWndProc = plot;
    surface.hInstance = instance;
    surface.hCursor = LoadCursorW(nullptr, IDC_CROSS);
    surface.lpszClassName = PlotClass;
    return RegisterClassExW(&form) != 0 && RegisterClassExW(&surface) != 0;
  }();
  if (!registered) throw std::runtime_error("cannot register the window classes");
}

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
    AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(id++),
                razezi::Widened(item.caption).c_str());
  }
  return bar;
}

// Runs a window's handler of a message. A failure must not cross into the
// system's code that called the window: it is told, and ends the program.
template <typename Handler>
LRESULT Handled(bool& failed, const Handler& handle) {
  try {
    return handle();
  } catch (const std::exception& failure) {
    std::cerr << "razezi: " << failure.what() << '\n';
  } catch (...) {
    std::cerr << "razezi: unknown failure\n";
  }
  failed = true;
  PostQuitMessage(EXIT_FAILURE);
  return 0;
}

}  // namespace

MainWindow::MainWindow(razezi::TForm1& form, Win32Platform& platform)
    : form_(form), platform_(platform), surface_(PlotWidth, PlotHeight) {
  // The plot draws through the platform from its first resize on.
  platform_.attach(this);
  RegisterClasses(WindowProcedure, PlotProcedure);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  window_ = CreateWindowExW(0, WindowClass, L"RaZezi", Style, Left, Top, CW_USEDEFAULT,
                            CW_USEDEFAULT, nullptr, BuildMenu(), instance, this);
  if (window_ == nullptr) throw std::runtime_error("cannot create the main window");
  controls_.emplace(window_);
  status_.emplace(window_);
  plot_ = CreateWindowExW(0, PlotClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, PlotWidth, PlotHeight,
                          window_, nullptr, instance, this);
  if (plot_ == nullptr) throw std::runtime_error("cannot create the plot");
  ACCEL space{FVIRTKEY, VK_SPACE, SeriesControls::ArmId};
  accelerators_ = CreateAcceleratorTableW(&space, 1);
  Timer1.emplace(window_);

  // The plot keeps its size; the series controls lie beside it and the
  // status line under it.
  RECT frame{0, 0, PlotWidth + SeriesControls::Width, PlotHeight + status_->place()};
  AdjustWindowRectEx(&frame, Style, TRUE, 0);
  SetWindowPos(window_, nullptr, Left, Top, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

MainWindow::~MainWindow() {
  platform_.attach(nullptr);
  DestroyWindow(window_);
  DestroyAcceleratorTable(accelerators_);
}

void MainWindow::show() {
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
  PostMessageW(window_, FirstActivation, 0, 0);
}

void MainWindow::close() { SendMessageW(window_, WM_CLOSE, 0, 0); }

void MainWindow::showDrawing() {
  if (!surface_.takeDrawn() || plot_ == nullptr) return;
  const HDC dc = GetDC(plot_);
  surface_.copyTo(dc);
  ReleaseDC(plot_, dc);
}

template <typename Handler>
void MainWindow::forward(Handler&& handler) {
  // The form catches every failure of its own; this is the last line, since
  // an exception must not unwind through the system's code.
  try {
    handler();
    showDrawing();
    if (controls_) controls_->showAwaitingArming(razezi::AwaitingArming(form_.unit()));
    refreshStatus();
  } catch (const std::exception& failure) {
    std::cerr << "razezi: " << failure.what() << '\n';
    failed_ = true;
    PostQuitMessage(EXIT_FAILURE);
  } catch (...) {
    std::cerr << "razezi: unknown failure\n";
    failed_ = true;
    PostQuitMessage(EXIT_FAILURE);
  }
}

void MainWindow::refreshStatus() {
  if (!status_) return;
  const razezi::Unit& unit = form_.unit();
  const char separator = platform_.decimalSeparator();
  std::string pointer;
  if (pointer_) {
    if (const auto reading = razezi::ReadPointer(unit, pointer_->x, pointer_->y)) {
      pointer = razezi::PointerText(*reading, separator);
    }
  }
  std::string series = form_.notice();
  if (const auto reading = razezi::ReadSeries(unit)) {
    series = razezi::SeriesText(*reading, separator);
  }
  status_->display(pointer, series, unit.driver.InstrumentName());
}

void MainWindow::layout() {
  if (!status_ || !controls_ || plot_ == nullptr) return;
  RECT client{};
  GetClientRect(window_, &client);
  const int statusHeight = status_->place();
  const int plotWidth = std::max(0, static_cast<int>(client.right) - SeriesControls::Width);
  const int plotHeight = std::max(0, static_cast<int>(client.bottom) - statusHeight);
  MoveWindow(plot_, 0, 0, plotWidth, plotHeight, TRUE);
  controls_->place(plotWidth);
}

void MainWindow::activate() {
  active_ = true;
  forward([this] { form_.DoActivate(); });
}

void MainWindow::onCommand(int id) {
  if (id == SeriesControls::StopId) {
    forward([this] { form_.StopEP1Click(); });
  } else if (id == SeriesControls::ArmId) {
    // Space arrives through the accelerator also while arming is disabled.
    if (controls_->armEnabled()) forward([this] { form_.ArmCapture1Click(); });
  } else if (id >= FirstMenuId &&
             id < FirstMenuId + static_cast<int>(std::size(razezi::MainMenu1))) {
    const auto handler = razezi::MainMenu1[id - FirstMenuId].handler;
    forward([this, handler] { std::invoke(handler, form_); });
  }
}

void MainWindow::onClose() {
  // A closing form's action is "hide" until its handler says otherwise.
  razezi::CloseAction action = razezi::CloseAction::Hide;
  forward([this, &action] { form_.DoClose(action); });
  if (action == razezi::CloseAction::None) return;
  // Any other action ends the program, the main window being the only one.
  // It is destroyed after the message loop, once the exit hooks have run.
  ShowWindow(window_, SW_HIDE);
  platform_.terminate();
}

LRESULT MainWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      onCommand(LOWORD(wParam));
      // A clicked control keeps no focus: Space must stay the accelerator.
      if (lParam != 0) SetFocus(window_);
      return 0;
    case WM_TIMER:
      if (wParam == Win32ScanTimer::Id) forward([this] { form_.DoScan(); });
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        active_ = false;
      } else if (!active_ && shown_) {
        activate();
      }
      return 0;
    case FirstActivation:
      shown_ = true;
      if (!active_) activate();
      return 0;
    case WM_CLOSE:
      onClose();
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // The system ends the process once this returns: the runtime's exit
      // processing runs the exit hooks, which shut the instrument down.
      if (wParam) std::exit(EXIT_SUCCESS);
      return 0;
    case WM_SETTINGCHANGE:
      if (lParam == 0 || std::wcscmp(reinterpret_cast<const wchar_t*>(lParam), L"intl") == 0) {
        platform_.refreshDecimalSeparator();
        forward([] {});  // the readout in the new form
      }
      return 0;
    case WM_SIZE:
      layout();
      return 0;
    case WM_DRAWITEM:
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
      forward([this] { form_.DoPaint(); });
      surface_.copyTo(dc);
      EndPaint(plot_, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // the picture covers every pixel
    case WM_SIZE:
      surface_.resize(LOWORD(lParam), HIWORD(lParam));
      forward([this] { form_.DoPaint(); });
      return 0;
    case WM_MOUSEMOVE:
      pointer_ = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (!trackingLeave_) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, plot_, 0};
        trackingLeave_ = TrackMouseEvent(&track) != FALSE;
      }
      forward([] {});  // the readout alone
      return 0;
    case WM_MOUSELEAVE:
      pointer_.reset();
      trackingLeave_ = false;
      forward([] {});
      return 0;
    default:
      return DefWindowProcW(plot_, message, wParam, lParam);
  }
}

LRESULT CALLBACK MainWindow::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
  MainWindow* self = OwnerOf<MainWindow>(window, message, lParam);
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  if (self->window_ == nullptr) self->window_ = window;
  return Handled(self->failed_, [&] { return self->onMessage(message, wParam, lParam); });
}

LRESULT CALLBACK MainWindow::PlotProcedure(HWND plot, UINT message, WPARAM wParam, LPARAM lParam) {
  MainWindow* self = OwnerOf<MainWindow>(plot, message, lParam);
  if (self == nullptr) return DefWindowProcW(plot, message, wParam, lParam);
  if (self->plot_ == nullptr) self->plot_ = plot;
  return Handled(self->failed_, [&] { return self->onPlotMessage(message, wParam, lParam); });
}
