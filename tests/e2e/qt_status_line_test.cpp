// The status line of the Qt window at the size it opens with: the part that
// tells of the series and the measurement shows the measurement's longest
// texts whole, beside the pointer's readout and the instrument's name.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <functional>
#include <ostream>
#include <string>

#include "acquisition/measuring.h"
#include "acquisition/scan_time.h"
#include "app/qt/status_line.h"
#include "driver/driver_library.h"
#include "scripted_window.h"

namespace {

using razezi::DisplayMode;
using razezi::StoredRole;
using razezi::StoredSpectrum;

// The window as it opens, on an instrument that names itself.
class StatusLineWindow : public razezi::e2e::ScriptedWindow {
public:
  StatusLineWindow() {
    driver.setInstrumentName("Virtual instrument");
    window.show();
    QCoreApplication::processEvents();
  }

  // A dark or reference taken at `scanTimeMs` on this instrument.
  StoredSpectrum storedAt(int scanTimeMs) {
    StoredSpectrum stored;
    stored.settings.scanTimeMs = scanTimeMs;
    stored.settings.instrument = razezi::InstrumentIdentity(driver);
    return stored;
  }
};

struct LongestText {
  const char* name;
  std::function<void(StatusLineWindow&)> make;
};

void PrintTo(const LongestText& c, std::ostream* os) { *os << c.name; }

class QtStatusLine : public testing::TestWithParam<LongestText> {};

TEST_P(QtStatusLine, ShowsTheMeasurementsLongestTextsWholeAtTheWindowsFirstSize) {
  StatusLineWindow w;
  GetParam().make(w);
  // The pointer over the plot, so that its readout takes its room too.
  w.window.behaviour().pointerAt(300, 150);
  QCoreApplication::processEvents();

  const auto* series = w.window.statusLine().findChild<QLabel*>(QStringLiteral("SeriesReadout"));
  ASSERT_NE(series, nullptr);
  const std::string text = razezi::MeasurementStatusText(w.unit);
  ASSERT_EQ(series->text().toStdString(), text);
  ASSERT_FALSE(w.window.statusLine().instrumentText().isEmpty());
  EXPECT_GE(series->width(), series->fontMetrics().horizontalAdvance(series->text()))
      << text << ": " << w.window.width() << " pixels wide";
}

INSTANTIATE_TEST_SUITE_P(Measurement, QtStatusLine,
                         testing::Values(
                             // A reference of the most scans, started again at the longest scan
                             // time.
                             LongestText{"TakeStartedAgain",
                                         [](StatusLineWindow& w) {
                                           w.unit.measurement->averaged = razezi::MaxAveragedScans;
                                           razezi::StartTaking(w.unit, StoredRole::Reference);
                                           razezi::SendScanTime(w.unit, razezi::LongestScanTimeMs);
                                         }},
                             // Absorbance falling back to Counts, its dark and reference of the
                             // longest scan time.
                             LongestText{"FallbackToCounts",
                                         [](StatusLineWindow& w) {
                                           w.unit.ScanTimeMs = razezi::LongestScanTimeMs;
                                           w.unit.measurement->dark =
                                               w.storedAt(razezi::LongestScanTimeMs);
                                           w.unit.measurement->reference =
                                               w.storedAt(razezi::LongestScanTimeMs);
                                           razezi::ChooseMode(w.unit, DisplayMode::Absorbance);
                                           razezi::SendScanTime(w.unit, razezi::ShortestScanTimeMs);
                                         }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
