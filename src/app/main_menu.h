#pragma once

#include <string_view>

#include "app/form.h"

namespace razezi {

// MainMenu1: its menus and items in order, each item with the handler of the
// form it runs. The character after an ampersand is the access key. Every
// window builds its menu from this table.
struct MenuItem {
  std::string_view menu;  // the caption of the menu the item belongs to
  std::string_view caption;
  void (TForm1::*handler)();
};

inline constexpr MenuItem MainMenu1[] = {
    {"&File", "&Save", &TForm1::Save1Click},
    {"&File", "Start &EP", &TForm1::SaveEP1Click},
    {"&File", "Stop E&P", &TForm1::StopEP1Click},
    {"&File", "&Convert EP", &TForm1::Co1Click},
    {"&File", "&Exit", &TForm1::Exit1Click},
    {"&Setup", "Unit Cal Coefficients", &TForm1::UnitCalCoefficients1Click},
    {"&Setup", "Calibrate from &Lamp...", &TForm1::CalibrateFromLamp1Click},
    {"&Setup", "Scan &Time...", &TForm1::ScanTime1Click},
    {"&Setup", "&Auto Scan Time", &TForm1::AutoScanTime1Click},
};

}  // namespace razezi
