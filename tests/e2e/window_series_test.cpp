// A series in the real window as the operator runs it: the arming control
// and the dark light bulb beside the plot, the status line under it.
#include <QAction>
#include <QInputDialog>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <string>

#include "app/qt/series_controls.h"
#include "app/qt/status_line.h"
#include "datafiles/episodic_format.h"
#include "window_fixture.h"

namespace razezi::e2e {
namespace {

constexpr std::uintmax_t Record = episodic::RecordBytes;

class WindowSeries : public WindowTest {
protected:
  std::uintmax_t sizeOf(const std::filesystem::path& file) {
    std::error_code missing;
    const std::uintmax_t size = std::filesystem::file_size(file, missing);
    return missing ? 0 : size;
  }
  void click(QAction* control) {
    QWidget* button = window.seriesControls().widgetForAction(control);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  std::string seriesText() { return window.statusLine().seriesText().toStdString(); }
  QAction* arm() { return window.seriesControls().arm(); }
  QAction* bulb() { return window.seriesControls().stop(); }
};

TEST_F(WindowSeries, OperatorArmsEachCaptureAndTheBulbEndsTheSeries) {
  start();
  ASSERT_FALSE(HasFatalFailure());
  person.will({
      Type("Select number of Episodes (1=Continuous)", "5"),
      Accept("Select delay between Episodes (minutes)"),
      Accept("Select delay between Episodes (ms)"),
      Press("Enable operator prompt before each capture ?", QMessageBox::Yes),
      // The naming rule writes buffer pH7.1: the status line says so.
      ChooseFile("Save Episodic spectra to file...", "buffer pH7.4"),
      Press("Ready to start...", QMessageBox::Yes),
  });
  choose("&File", "Start &EP");
  ASSERT_TRUE(answered());
  const std::filesystem::path file = dir / "buffer pH7.1";

  ASSERT_TRUE(WaitUntil([this] { return arm()->isEnabled(); })) << "the arming control is off";
  EXPECT_EQ(seriesText(), "Recording buffer pH7.1: Episode 0 of 5: press Space to record");
  Spend(400ms);  // scans arrive every 100 ms
  EXPECT_EQ(sizeOf(file), 0u) << "recorded without the operator";

  // Space on the keyboard arms the next capture, then the control waits again.
  typeKeys({Qt::Key_Space});
  ASSERT_TRUE(WaitUntil([&] { return sizeOf(file) == Record && arm()->isEnabled(); }));
  EXPECT_EQ(seriesText(), "Recording buffer pH7.1: Episode 1 of 5: press Space to record");

  // The control itself, with the mouse.
  click(arm());
  ASSERT_TRUE(WaitUntil([&] { return sizeOf(file) == 2 * Record && arm()->isEnabled(); }));

  // The bulb makes the next record the last; it is still the operator's to
  // take.
  click(bulb());
  Spend(400ms);
  EXPECT_EQ(sizeOf(file), 2 * Record);
  EXPECT_TRUE(arm()->isEnabled());

  person.will({Press("Episode completed.", QMessageBox::Ok)});
  click(arm());
  ASSERT_TRUE(answered());
  EXPECT_EQ(sizeOf(file), 3 * Record);
  EXPECT_FALSE(arm()->isEnabled());
  EXPECT_EQ(seriesText(), "");
}

TEST_F(WindowSeries, BulbDuringADelayEndsTheSeriesWithTheScanAfterIt) {
  start();
  ASSERT_FALSE(HasFatalFailure());
  person.will({
      Type("Select number of Episodes (1=Continuous)", "3"),
      Accept("Select delay between Episodes (minutes)"),
      Type("Select delay between Episodes (ms)", "1500"),
      ChooseFile("Save Episodic spectra to file...", "delayed"),
      Press("Ready to start...", QMessageBox::Yes),
  });
  choose("&File", "Start &EP");
  ASSERT_TRUE(answered());
  const std::filesystem::path file = dir / "delayed.EP1";

  ASSERT_TRUE(WaitUntil([&] { return sizeOf(file) == Record; })) << "no header record";
  ASSERT_TRUE(WaitUntil([this] {
    return seriesText().starts_with("Recording delayed.EP1: Episode 1 of 3: next in ");
  })) << seriesText();

  person.will({Press("Episode completed.", QMessageBox::Ok)});
  click(bulb());
  ASSERT_TRUE(answered());
  ASSERT_EQ(sizeOf(file), 2 * Record) << "the scan after the delay is the last";

  // The delay ran to its end although the bulb was clicked at its start: the
  // program's own time stamp of the last record says so. The delay is
  // counted in timer ticks, which may come a little early, so the clock may
  // show somewhat less than 1500 ms; cut short, it would show a few hundred.
  const std::string bytes = Contents(file);
  Scan last{};
  episodic::DecodeRecord(reinterpret_cast<const std::byte*>(bytes.data()) + Record, last);
  EXPECT_GE(last[episodic::TimeSlot], 1200.0f);
  EXPECT_EQ(seriesText(), "");
}

// The overnight series of a first day: one letter typed into a calibration
// box ended the program, and the series recording meanwhile with it.
TEST_F(WindowSeries, FaultGuardALetterInACalibrationBoxBringsItBackAndTheSeriesCompletes) {
  start();
  ASSERT_FALSE(HasFatalFailure());
  constexpr std::uintmax_t Episodes = 20;
  person.will({
      Type("Select number of Episodes (1=Continuous)", std::to_string(Episodes)),
      Accept("Select delay between Episodes (minutes)"),
      Type("Select delay between Episodes (ms)", "100"),
      ChooseFile("Save Episodic spectra to file...", "night"),
      Press("Ready to start...", QMessageBox::Yes),
  });
  choose("&File", "Start &EP");
  ASSERT_TRUE(answered());
  const std::filesystem::path file = dir / "night.EP1";
  ASSERT_TRUE(WaitUntil([&] { return sizeOf(file) >= Record; })) << "no header record";

  std::string shownAgain;
  Reply again = Type("Unit 1 c1", "0.8");
  again.act = [&shownAgain, typeOver = again.act](QWidget& box) {
    shownAgain = static_cast<QInputDialog&>(box).textValue().toStdString();
    typeOver(box);
  };
  person.will({
      Type("Unit 1 c1", "0,6907x"),
      Press("'0,6907x' is not a valid floating point value.", QMessageBox::Ok),
      again,
      Accept("Unit 1 c2"),
      Accept("Unit 1 c3 (starting wavelength)"),
  });
  choose("&Setup", "Unit Cal Coefficients");
  ASSERT_TRUE(answered());
  EXPECT_EQ(shownAgain, "0,6907x");
  EXPECT_EQ(unit().cal.CalC1[1], 0.4F);
  ASSERT_LT(sizeOf(file), Episodes * Record) << "the series ended before the boxes";

  person.will({Press("Episode completed.", QMessageBox::Ok)});
  ASSERT_TRUE(answered());
  EXPECT_EQ(sizeOf(file), Episodes * Record);
  EXPECT_EQ(seriesText(), "");
}

}  // namespace
}  // namespace razezi::e2e
