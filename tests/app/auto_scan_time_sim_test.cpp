#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "acquisition/measuring.h"
#include "app/form.h"
#include "calibration/scan_time_setting.h"
#include "core/unit.h"
#include "driver/driver.h"
#include "environment.h"
#include "journal.h"
#include "platform/utf8_path.h"
#include "scripted_platform.h"
#include "temp_dir.h"

namespace razezi::test {
namespace {

// Auto Scan Time on the virtual instrument's lamp, whose brightest lines
// reach full scale at 100 ms: the window's handlers over the real driver
// library, with its own timing and noise.
TEST(AutoScanTimeOnTheVirtualInstrument, FindsAScanTimeInTheBandForTheLamp) {
  TempDir dir;
  Journal journal;
  ScriptedPlatform platform{journal};
  Unit unit(platform, LinkedDriver(), dir / "RAZezi.ini");
  TForm1 form{unit};
  platform.onTick = [&form] { form.DoScan(); };
  form.DoActivate();
  ASSERT_FALSE(unit.DeviceClosed);
  platform.script(Answer::Press(Button::Ok));

  form.AutoScanTime1Click();
  // At most 8 exposures and as many left out, none longer than 100 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (platform.boxes().empty() && std::chrono::steady_clock::now() < deadline) {
    platform.tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  ASSERT_EQ(platform.boxes().size(), 1u);
  EXPECT_EQ(platform.boxes()[0].type, BoxType::Information) << platform.boxes()[0].text;
  EXPECT_TRUE(platform.boxes()[0].text.starts_with("The scan time is now " +
                                                   std::to_string(unit.ScanTimeMs) + " ms"))
      << platform.boxes()[0].text;
  EXPECT_LT(unit.ScanTimeMs, 100);
  EXPECT_EQ(LoadScanTime(unit.settingsFile), unit.ScanTimeMs);
  form.Exit1Click();
}

// The virtual instrument's blank scene for the test's lifetime.
class BlankScene {
public:
  explicit BlankScene(const TempDir& dir) {
    const std::filesystem::path file = dir / "scene";
    std::ofstream(file, std::ios::binary) << "blank\n";
    EXPECT_TRUE(SetVariable("RAZEZI_SIM_SCENE", Utf8FromPath(file)));
  }
  ~BlankScene() { UnsetVariable("RAZEZI_SIM_SCENE"); }
  BlankScene(const BlankScene&) = delete;
  BlankScene& operator=(const BlankScene&) = delete;
};

// A reference of the blank, begun at 20 ms and half taken when Auto Scan
// Time starts, is kept at the scan time found and at the level that scan
// time gives: the blank read again then is the reference, within the noise.
TEST(AutoScanTimeOnTheVirtualInstrument, AReferenceUnderWayIsKeptAtTheLevelOfTheTimeFound) {
  TempDir dir;
  const BlankScene scene(dir);
  Journal journal;
  ScriptedPlatform platform{journal};
  Unit unit(platform, LinkedDriver(), dir / "RAZezi.ini");
  std::ofstream(unit.settingsFile, std::ios::binary) << "[Acquisition]\r\nScanTimeMs=20\r\n";
  TForm1 form{unit};
  platform.onTick = [&form] { form.DoScan(); };
  form.DoActivate();
  ASSERT_FALSE(unit.DeviceClosed);
  ASSERT_EQ(unit.ScanTimeMs, 20);
  platform.script(Answer::Type("10"));
  form.AverageScans1Click();
  const MeasurementState& state = *unit.measurement;
  const auto tickUntil = [&platform](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      platform.tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  };

  form.TakeReference1Click();
  ASSERT_TRUE(tickUntil([&state] { return state.sampleAverage.taken() == 5; }));
  platform.script(Answer::Press(Button::Ok));
  form.AutoScanTime1Click();
  ASSERT_TRUE(tickUntil([&platform] { return platform.boxes().size() == 2; }));
  ASSERT_TRUE(tickUntil([&state] { return state.reference.has_value(); }))
      << MeasurementStatusText(unit);
  // A block of the display taken wholly after the reference.
  const std::uint64_t kept = unit.ScansTaken;
  ASSERT_TRUE(tickUntil([&] { return unit.ScansTaken >= kept + 2 * 10; }));

  ASSERT_EQ(platform.messageTexts().size(), 1u) << platform.messageTexts().back();
  EXPECT_TRUE(platform.messageTexts()[0].starts_with("The scan time is now " +
                                                     std::to_string(unit.ScanTimeMs) + " ms"));
  EXPECT_GT(unit.ScanTimeMs, 20);
  EXPECT_EQ(state.reference->settings.scanTimeMs, unit.ScanTimeMs);
  EXPECT_EQ(state.reference->counts.scans, 10);
  ASSERT_TRUE(state.shownValid);
  // The counts from 650 to 750 nm, the blank's highest: an absorbance of
  // the blank against itself, dark included.
  double reference = 0;
  double blank = 0;
  for (int p = 0; p < PixelCount; ++p) {
    const float nm = Wavelength(unit.cal, p, 1);
    if (nm < 650 || nm > 750) continue;
    reference += state.reference->counts.mean[p];
    blank += state.shownCounts.mean[p];
  }
  ASSERT_GT(reference, 0);
  EXPECT_NEAR(-std::log10(blank / reference), 0.0, 0.005);
  form.Exit1Click();
}

}  // namespace
}  // namespace razezi::test
