/*
 * Tests, on Windows, where the settings file and its earlier copies are looked for, and how the
 * first start fills the file. Each test points APPDATA and LOCALAPPDATA at folders under a
 * temporary directory whose name lies outside ASCII, so the user's real profile is never used.
 * SystemSettingsPlaces gives the file and the earlier places in their order of preference.
 * SettingsFilePath, driven by a scripted driver, also copies the first earlier file that exists
 * into place.
 */
#include <stdlib.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "calibration/settings_location.h"
#include "journal.h"
#include "platform/utf8_path.h"
#include "scripted_driver.h"
#include "temp_dir.h"

namespace razezi {
namespace {

namespace fs = std::filesystem;

// Sets a variable of the wide environment, which the program reads, for
// the length of a test; an empty value removes it.
class ScopedVariable {
public:
  ScopedVariable(const wchar_t* name, const std::wstring& value) : name_(name) {
    // The old value is copied into saved_ before the put changes the variable.
    if (const wchar_t* old = ::_wgetenv(name)) saved_ = old;
    ::_wputenv_s(name, value.c_str());
  }
  // Putting L"" removes a variable that had no value before the test.
  ~ScopedVariable() { ::_wputenv_s(name_, saved_ ? saved_->c_str() : L""); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
  const wchar_t* name_;
  std::optional<std::wstring> saved_;
};

fs::path WindowsFolder() {
  // GetWindowsDirectoryW returns the length without the terminating null, so the text is taken by
  // that length.
  wchar_t buffer[MAX_PATH + 1];
  const UINT length = ::GetWindowsDirectoryW(buffer, MAX_PATH + 1);
  return fs::path(std::wstring(buffer, length));
}

class WindowsSettingsLocation : public testing::Test {
protected:
  test::TempDir dir;
  fs::path roaming = dir / PathFromUtf8("Zo\xC3\xAB") / "Roaming";
  fs::path local = dir / PathFromUtf8("Zo\xC3\xAB") / "Local";
  // Members are built in declaration order, so these see roaming and local already set;
  // destruction runs in reverse, restoring the variables before the folder goes.
  ScopedVariable appData{L"APPDATA", roaming.native()};
  ScopedVariable localAppData{L"LOCALAPPDATA", local.native()};
};

TEST_F(WindowsSettingsLocation, PerUserWithTheVirtualisedCopyBeforeTheWindowsFolders) {
  const SettingsPlaces places = SystemSettingsPlaces();
  EXPECT_EQ(places.file, roaming / "RaZezi" / "RAZezi.ini");
  ASSERT_EQ(places.earlier.size(), 2U);
  // relative_path drops the drive root, so for C:\Windows the copy is looked for under
  // VirtualStore\Windows.
  EXPECT_EQ(places.earlier[0],
            local / "VirtualStore" / WindowsFolder().relative_path() / "RAZezi.ini");
  EXPECT_EQ(places.earlier[1], WindowsFolder() / "RAZezi.ini");
}

TEST_F(WindowsSettingsLocation, ARelativeFolderGivesWayToTheKnownFolder) {
  // This inner setting is destroyed first and puts back the roaming path, which the fixture then
  // replaces with the original value.
  ScopedVariable relative(L"APPDATA", L"Roaming");
  const fs::path file = SystemSettingsPlaces().file;
  EXPECT_TRUE(file.is_absolute()) << file;
  EXPECT_EQ(file.filename(), "RAZezi.ini");
}

TEST_F(WindowsSettingsLocation, TheFirstStartTakesTheVirtualisedCopy) {
  const fs::path virtualised = SystemSettingsPlaces().earlier[0];
  fs::create_directories(virtualised.parent_path());
  std::ofstream(virtualised, std::ios::binary) << "[Cal]\r\nc1=7\r\n";

  test::Journal journal;
  test::ScriptedDriver driver(journal);
  const fs::path file = SettingsFilePath(driver);
  EXPECT_EQ(file, roaming / "RaZezi" / "RAZezi.ini");
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[Cal]\r\nc1=7\r\n");
}

// The copy a user trains on keeps settings of its own, and starts from the
// instrument's.
TEST_F(WindowsSettingsLocation, TheVirtualInstrumentsFolderIsInTheInstrumentsOwn) {
  const fs::path instrument = roaming / "RaZezi" / "RAZezi.ini";
  fs::create_directories(instrument.parent_path());
  std::ofstream(instrument, std::ios::binary) << "[Cal]\r\nc1=7\r\n";
  test::Journal journal;
  test::ScriptedDriver driver(journal);
  driver.setInstrumentName("Virtual instrument");

  const fs::path file = SettingsFilePath(driver);
  EXPECT_EQ(file, roaming / "RaZezi" / "Virtual instrument" / "RAZezi.ini");
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[Cal]\r\nc1=7\r\n");
}

}  // namespace
}  // namespace razezi
