// The status line's reading of the pointer as the window shows it, over
// whatever the plot shows: the trace of single scans, the trace of averaged
// counts, or the plot against wavelength with its axes. The reading once
// came from the trace of counts whatever was drawn: over an absorbance it
// gave another pixel's wavelength and the raw count.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/window_behaviour.h"
#include "test_rig.h"

namespace razezi::test {
namespace {

constexpr int Pixel = 1000;
// The built-in calibration's wavelength of the pixel, as the status line
// writes it.
constexpr std::string_view PixelAt = "Pixel 1000  715.0 nm  ";

class StatusView final : public WindowView {
public:
  void showDrawing() override {}
  void showAwaitingArming(bool) override {}
  void showStatus(const StatusTexts& texts) override { status = texts; }
  void showMenuMark(std::size_t, bool) override {}
  void showMenuText(std::size_t, std::string_view) override {}
  std::optional<WindowPlace> place() const override { return std::nullopt; }

  StatusTexts status;
};

// A scan of `counts` in every pixel but Pixel, which holds `atPixel`.
Scan Dip(float counts, float atPixel) {
  Scan scan;
  scan.fill(counts);
  scan[Pixel] = atPixel;
  return scan;
}

Scan Flat(float counts) { return Dip(counts, counts); }

// The program in its window on the scripted instrument: Timer1's ticks and
// the commands go through the window's behaviour, which refreshes the status
// line after each.
class WindowReadout : public testing::Test {
protected:
  void start(std::string_view settings = {}) {
    // A dark and a reference are kept with the instrument they belong to.
    rig.driver.setInstrumentName("Virtual instrument");
    if (!settings.empty()) rig.writeSettings(settings);
    rig.platform.onTick = [this] { behaviour.tick(); };
    behaviour.firstActivationDue();
    ASSERT_FALSE(rig.unit.DeviceClosed);
  }
  void scan(const Scan& scan) {
    rig.driver.queueScan(scan);
    rig.platform.tick();
  }
  void command(void (TForm1::*handler)()) { behaviour.command(handler); }
  // The pointer on the point the plot against wavelength drew for Pixel.
  std::string atMeasuredPoint() {
    const MeasuredGraph& graph = rig.unit.graph.Measured;
    const Point point = graph.Points[static_cast<std::size_t>(Pixel - graph.FirstPixel)];
    behaviour.pointerAt(point.x, point.y);
    return pointer();
  }
  // The pointer on the point the trace of counts drew for Pixel.
  std::string atTracePoint() {
    const Point point =
        rig.unit.graph.TracePoints[1][static_cast<std::size_t>(Pixel - rig.unit.FirstPixel)];
    behaviour.pointerAt(point.x, point.y);
    return pointer();
  }
  std::string pointer() const { return view.status.pointer; }

  TestRig rig;
  StatusView view;
  WindowBehaviour behaviour{rig.form, view};
};

TEST_F(WindowReadout, AbsorbanceReadsThePixelsWavelengthAndAbsorbance) {
  start();
  rig.form.TakeDark1Click();
  scan(Flat(100));
  rig.form.TakeReference1Click();
  scan(Flat(1100));
  command(&TForm1::Absorbance1Click);
  // (1100 - 100) / (200 - 100): an absorbance of 1 at Pixel alone.
  scan(Dip(1000, 200));

  EXPECT_EQ(atMeasuredPoint(), std::string(PixelAt) + "A 1.0000");

  // Back to Counts the plot is repainted: nothing is read until the next
  // scan is drawn, and then its count.
  command(&TForm1::Counts1Click);
  EXPECT_EQ(pointer(), "");
  scan(Dip(1000, 200));
  EXPECT_EQ(atTracePoint(), std::string(PixelAt) + "200");
}

TEST_F(WindowReadout, AxesOnFromTheStartReadTheCountsAgainstWavelength) {
  start("[Display]\r\nAxes=1\r\n");
  scan(Dip(1000, 200));
  EXPECT_EQ(atMeasuredPoint(), std::string(PixelAt) + "200");
}

TEST_F(WindowReadout, TurningTheAxesOnAndOffLeavesNoReadingOfThePlotGone) {
  start();
  scan(Dip(1000, 200));
  EXPECT_EQ(atTracePoint(), std::string(PixelAt) + "200");

  command(&TForm1::Axes1Click);
  EXPECT_EQ(pointer(), "") << "the trace read is no longer on the screen";
  scan(Dip(1000, 300));
  EXPECT_EQ(atMeasuredPoint(), std::string(PixelAt) + "300");

  command(&TForm1::Axes1Click);
  EXPECT_EQ(pointer(), "") << "the plot read is no longer on the screen";
  scan(Dip(1000, 400));
  EXPECT_EQ(atTracePoint(), std::string(PixelAt) + "400");
}

TEST_F(WindowReadout, AveragedCountsReadTheMeanDrawnNotTheLatestScan) {
  start();
  rig.platform.script(Answer::Type("2"));
  command(&TForm1::AverageScans1Click);
  scan(Dip(1000, 100));
  scan(Dip(1000, 300));
  EXPECT_EQ(atTracePoint(), std::string(PixelAt) + "200");
}

}  // namespace
}  // namespace razezi::test
