#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/form.h"
#include "calibration/scan_time_setting.h"
#include "core/unit.h"
#include "driver/driver.h"
#include "journal.h"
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

}  // namespace
}  // namespace razezi::test
