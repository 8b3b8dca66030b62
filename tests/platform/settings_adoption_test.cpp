#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "calibration/settings_location.h"
#include "platform/failure.h"
#include "platform/utf8_path.h"
#include "temp_dir.h"

namespace razezi {
namespace {

namespace fs = std::filesystem;

void WriteBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

std::optional<std::string> ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A settings file that exists already, and two earlier ones, in folders with
// letters outside ASCII, as a user's profile may have them.
class SettingsAdoption : public testing::Test {
protected:
  test::TempDir root;
  fs::path file = root / PathFromUtf8("Zo\xC3\xAB") / "RaZezi" / PathFromUtf8(SettingsFileName);
  fs::path virtualised = root / "VirtualStore" / "Windows" / PathFromUtf8(SettingsFileName);
  fs::path windows = root / "Windows" / PathFromUtf8(SettingsFileName);
  SettingsPlaces places() const { return {file, {virtualised, windows}}; }
};

// CR LF line ends, no line end at the end and bytes outside ASCII: a copy,
// not a reading of the settings.
const std::string Earlier = "[Cal]\r\nc1=1,5E-3\r\n\xE4=\xFF";

TEST_F(SettingsAdoption, FirstStartCopiesThePreferredEarlierFileWhole) {
  struct Case {
    const char* name;
    bool virtualisedExists, windowsExists;
    std::optional<std::string> expected;
  };
  for (const Case& c : {Case{"both: the virtualised copy", true, true, Earlier + "v"},
                        Case{"the Windows folder's only", false, true, Earlier + "w"},
                        Case{"none: nothing made", false, false, std::nullopt}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root.path());
    fs::create_directories(root.path());
    if (c.virtualisedExists) WriteBytes(virtualised, Earlier + "v");
    if (c.windowsExists) WriteBytes(windows, Earlier + "w");

    EXPECT_EQ(AdoptedSettingsFile(places()), file);
    EXPECT_EQ(ReadBytes(file), c.expected);
    EXPECT_EQ(ReadBytes(windows), c.windowsExists ? std::optional(Earlier + "w") : std::nullopt)
        << "the earlier file stays";
  }
}

TEST_F(SettingsAdoption, AnExistingFileIsNeverReplaced) {
  WriteBytes(file, "mine");
  WriteBytes(virtualised, Earlier);
  EXPECT_EQ(AdoptedSettingsFile(places()), file);
  EXPECT_EQ(ReadBytes(file), "mine");
}

TEST_F(SettingsAdoption, WithoutEarlierPlacesNothingIsLookedFor) {
  WriteBytes(virtualised, Earlier);
  EXPECT_EQ(AdoptedSettingsFile({file, {}}), file);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(SettingsAdoption, ACopyThatCannotBeMadeIsReported) {
  WriteBytes(windows, Earlier);
  // The settings file's folder cannot be made where a file has its name.
  WriteBytes(file.parent_path().parent_path(), "in the way");
  try {
    AdoptedSettingsFile(places());
    ADD_FAILURE() << "no failure";
  } catch (const Failure& e) {
    EXPECT_STREQ(e.what(), "Unable to write to RAZezi.ini");
  }
}

// The copy a user trains on starts from the instrument's settings, found
// where the instrument's program would find them, and is copied once: from
// then on the two calibrations go their own ways.
TEST_F(SettingsAdoption, TheVirtualInstrumentCopiesTheInstrumentsSettingsOnceAndKeepsItsOwn) {
  const SettingsPlaces virtualPlaces = VirtualInstrumentPlaces(places());
  EXPECT_EQ(virtualPlaces.file.parent_path().parent_path(), file.parent_path());
  EXPECT_EQ(virtualPlaces.file.filename(), SettingsFileName);

  WriteBytes(windows, Earlier);
  EXPECT_EQ(AdoptedSettingsFile(virtualPlaces), virtualPlaces.file);
  EXPECT_EQ(ReadBytes(virtualPlaces.file), Earlier) << "without the instrument's own file";
  EXPECT_FALSE(fs::exists(file)) << "the instrument's file was made";

  fs::remove(virtualPlaces.file);
  WriteBytes(file, "instrument");
  AdoptedSettingsFile(virtualPlaces);
  EXPECT_EQ(ReadBytes(virtualPlaces.file), "instrument") << "the instrument's own file first";

  WriteBytes(file, "recalibrated");
  WriteBytes(virtualPlaces.file, "trained");
  AdoptedSettingsFile(virtualPlaces);
  EXPECT_EQ(ReadBytes(virtualPlaces.file), "trained");
  EXPECT_EQ(ReadBytes(file), "recalibrated");
}

}  // namespace
}  // namespace razezi
