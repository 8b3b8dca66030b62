/*
 * Tests the spectrum snapshot saved by the form's Save command into the current folder. Each test
 * builds a SnapshotRig, which moves the current folder to its temporary folder and activates the
 * form, then calls Save1Click and reads the file back. The tests cover the CR LF lines of
 * wavelength and intensity per pixel, a later save replacing the file, the status line naming the
 * folder, and a read-only file ending the program.
 */
#include "datafiles/spectrum_snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../calibration/file_fixtures.h"
#include "platform/failure.h"
#include "platform/utf8_path.h"
#include "snapshot_rig.h"

namespace razezi::test {
namespace {

using ::testing::ElementsAre;

// Splits text at each CR LF; a piece after the last CR LF is kept with an "unterminated: " prefix
// so a missing line end shows in comparisons, e.g. "a\r\nb" gives {"a", "unterminated: b"}; empty
// text gives no lines.
std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = text.find("\r\n", begin);
    if (end == std::string::npos) {
      lines.push_back("unterminated: " + text.substr(begin));
      break;
    }
    lines.push_back(text.substr(begin, end - begin));
    // Steps past both bytes of the CR LF.
    begin = end + 2;
  }
  return lines;
}

TEST(Snapshot, WritesOneLineOfWavelengthAndIntensityPerPixelUnderEitherSeparator) {
  const struct {
    char separator;
    std::vector<std::string> lines;  // pixels 0, 2, 1000 and 2050
  } cases[] = {
      {'.',
       {"  337.6  1.235E+003", "  338.3  -1.275E+001", "  715.0  3.567E+003",
        " 1180.1  0.000E+000"}},
      {',',
       {"  337.6  1,235E+003", "  338.3  -1,275E+001", "  715.0  3,567E+003",
        " 1180.1  0,000E+000"}},
  };
  for (const auto& c : cases) {
    SnapshotRig rig;
    // The separator changes only the intensity's decimal mark in the expected lines; the
    // wavelengths keep a dot in both cases.
    rig.platform.setDecimalSeparator(c.separator);
    Scan& spectrum = *rig.unit.Spectrum;
    spectrum[0] = 1234.5F;
    spectrum[2] = -12.75F;
    spectrum[1000] = 3567.0F;
    spectrum[2050] = 0.0F;

    rig.form.Save1Click();

    const std::vector<std::string> lines = CrLfLines(ReadBytes(rig.snapshot()).value());
    // One line per pixel, 0 through 2050.
    ASSERT_EQ(lines.size(), 2051u);
    EXPECT_THAT((std::vector<std::string>{lines[0], lines[2], lines[1000], lines[2050]}),
                ::testing::ElementsAreArray(c.lines))
        << c.separator;
    // A successful save shows no box and leaves ScanBusy false.
    EXPECT_TRUE(rig.platform.boxes().empty());
    EXPECT_FALSE(rig.unit.ScanBusy);
  }
}

TEST(Snapshot, BeforeTheFirstScanEveryIntensityIsZero) {
  SnapshotRig rig;
  rig.form.Save1Click();
  const std::string text = ReadBytes(rig.snapshot()).value();
  const std::vector<std::string> lines = CrLfLines(text);
  ASSERT_EQ(lines.size(), 2051u);
  for (const std::string& line : lines) {
    ASSERT_TRUE(line.ends_with("  0.000E+000")) << line;
  }
  // 19 characters and CR LF each, and nothing after the last line end.
  EXPECT_EQ(text.size(), 2051u * 21);
}

TEST(Snapshot, ASecondSaveReplacesTheFirstAndFreesAPausedCycle) {
  SnapshotRig rig;
  rig.unit.Spectrum->fill(1.0F);
  rig.form.Save1Click();
  rig.unit.Spectrum->fill(2.0F);
  rig.unit.ScanBusy = true;  // as a tick ended on "Scan Timeout" leaves it

  rig.form.Save1Click();

  const std::vector<std::string> lines = CrLfLines(ReadBytes(rig.snapshot()).value());
  ASSERT_EQ(lines.size(), 2051u);
  EXPECT_EQ(lines[0], "  337.6  2.000E+000");
  // The second save cleared the ScanBusy flag that was set before it.
  EXPECT_FALSE(rig.unit.ScanBusy);
}

// The file goes to the current folder, which the file dialogs move: the
// status line names the folder it went to, as UTF-8, after the file's name,
// and keeps naming it when a later dialog moves the current folder.
TEST(Snapshot, TheStatusLineNamesTheFolderTheFileWentTo) {
  SnapshotRig rig;
  const std::filesystem::path folder = rig.dir / PathFromUtf8("Messdaten \u00e9t\u00e9 \u0394");
  std::filesystem::create_directory(folder);
  // The expected notice uses the canonical form of the folder and is compared byte for byte.
  const std::string expected =
      "Saved spectrum.dat in " + Utf8FromPath(std::filesystem::canonical(folder));
  {
    CurrentFolder inFolder(folder);
    rig.form.Save1Click();
    EXPECT_EQ(rig.form.notice(), expected);
  }
  // After inFolder's destructor restores the rig's folder, the notice still names the folder the
  // file went to.
  EXPECT_TRUE(std::filesystem::exists(folder / "spectrum.dat"));
  EXPECT_EQ(rig.form.notice(), expected);
  EXPECT_TRUE(rig.platform.boxes().empty());
}

TEST(Snapshot, AReadOnlyFileEndsTheProgramWithFileAccessDenied) {
  SnapshotRig rig;
  WriteBytes(rig.snapshot(), "earlier");
  // Only read permissions remain, so opening the file for writing is refused.
  std::filesystem::permissions(rig.snapshot(), std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::group_read |
                                                   std::filesystem::perms::others_read);
  // The scripted Ok answers the "File access denied." box.
  rig.platform.script(Answer::Press(Button::Ok));

  rig.form.Save1Click();

  // The refused save shows one box, closes the driver, requests one close of the program, leaves
  // ScanBusy set and keeps the earlier content.
  EXPECT_THAT(rig.platform.messageTexts(), ElementsAre("File access denied."));
  EXPECT_THAT(rig.driver.calls(), ::testing::Contains("DriverClose()"));
  EXPECT_EQ(rig.platform.closeRequests(), 1);
  EXPECT_TRUE(rig.unit.ScanBusy);
  EXPECT_EQ(ReadBytes(rig.snapshot()), "earlier");
}

}  // namespace
}  // namespace razezi::test
