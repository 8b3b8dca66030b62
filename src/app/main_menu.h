#pragma once

#include <string>
#include <string_view>

#include "app/form.h"

namespace razezi {

// MainMenu1: its menus and items in order, each item with the handler of the
// form it runs. The character after an ampersand is the access key. Every
// window builds its menu from this table.
// How an item shows a state of the program: a check mark, or the dot of
// one choice among the radio items that follow each other in its menu.
enum class MenuMark { None, Check, Radio };

struct MenuItem {
  std::string_view menu;  // the caption of the menu the item belongs to
  // The caption the window builds the item with.
  std::string_view caption;
  // Null for an item that only informs: the window shows it disabled.
  void (TForm1::*handler)();
  MenuMark mark = MenuMark::None;
  // Whether the mark is shown; asked again after every command and tick.
  bool (TForm1::*marked)() const = nullptr;
  // The caption as the program's state gives it, for an item whose caption
  // follows that state; asked again after every command and tick.
  std::string (TForm1::*text)() const = nullptr;
};

inline constexpr MenuItem MainMenu1[] = {
    {"&File", "&Save", &TForm1::Save1Click},
    {"&File", "Expor&t Spectrum...", &TForm1::ExportSpectrum1Click},
    {"&File", "Start &EP", &TForm1::SaveEP1Click},
    {"&File", "Stop E&P", &TForm1::StopEP1Click},
    {"&File", "&Convert EP", &TForm1::Co1Click},
    {"&File", "&Exit", &TForm1::Exit1Click},
    {"&Setup", "Unit Cal Coefficients", &TForm1::UnitCalCoefficients1Click},
    {"&Setup", "Calibrate from &Lamp...", &TForm1::CalibrateFromLamp1Click},
    {"&Setup", "Scan &Time...", &TForm1::ScanTime1Click},
    {"&Setup", "&Auto Scan Time", &TForm1::AutoScanTime1Click},
    {"&Measure", "Take &Dark", &TForm1::TakeDark1Click},
    {"&Measure", "No dark in force", nullptr, MenuMark::None, nullptr, &TForm1::DarkInForce},
    {"&Measure", "Take &Reference", &TForm1::TakeReference1Click},
    {"&Measure", "No reference in force", nullptr, MenuMark::None, nullptr,
     &TForm1::ReferenceInForce},
    {"&Measure", "C&lear Dark and Reference", &TForm1::ClearDarkAndReference1Click},
    {"&Measure", "&Counts", &TForm1::Counts1Click, MenuMark::Radio, &TForm1::CountsShown},
    {"&Measure", "Dark-c&orrected", &TForm1::DarkCorrected1Click, MenuMark::Radio,
     &TForm1::DarkCorrectedShown},
    {"&Measure", "&Transmittance / reflectance %", &TForm1::Transmittance1Click, MenuMark::Radio,
     &TForm1::TransmittanceShown},
    {"&Measure", "&Absorbance", &TForm1::Absorbance1Click, MenuMark::Radio,
     &TForm1::AbsorbanceShown},
    {"&Measure", "Average &Scans...", &TForm1::AverageScans1Click},
    {"&Measure", "S&moothing...", &TForm1::Smoothing1Click},
    {"&Measure", "A&xes", &TForm1::Axes1Click, MenuMark::Check, &TForm1::AxesShown},
};

}  // namespace razezi
