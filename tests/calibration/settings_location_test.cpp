/*
 * Tests SettingsFilePath against combinations of XDG_CONFIG_HOME, HOME and the name the driver
 * reports. ScopedVariable sets each variable for one test and puts back the old value when it is
 * destroyed. The cases show these rules: an absolute XDG_CONFIG_HOME is used as it is; an unset,
 * empty or relative one falls back to HOME/.config; an unset or relative HOME falls back to the
 * account's home from the password database. The two named drivers get a virtual-instrument
 * subfolder.
 */
#include "calibration/settings_location.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "journal.h"
#include "scripted_driver.h"

namespace razezi {
namespace {

// Sets or clears a variable of the environment for the length of a test.
class ScopedVariable {
public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string before setenv runs, because setenv may invalidate the
    // pointer that getenv returned.
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // Copying is deleted so that exactly one destructor restores the variable.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
  // Only the pointer is kept, so the name must outlive the object; string literals do.
  const char* name_;
  std::optional<std::string> saved_;
};

struct LocationCase {
  const char* configHome;  // null: unset
  const char* home;
  std::string expected;
  // An empty string, not null, means no name. PrintTo relies on this when it tests the first
  // character.
  const char* instrumentName = "";  // what the driver says it drives
};

void PrintTo(const LocationCase& c, std::ostream* os) {
  *os << "XDG_CONFIG_HOME " << (c.configHome ? c.configHome : "unset") << " HOME "
      << (c.home ? c.home : "unset") << " driver "
      << (*c.instrumentName ? c.instrumentName : "unnamed");
}

class SettingsFilePathFor : public testing::TestWithParam<LocationCase> {};

TEST_P(SettingsFilePathFor, Environment) {
  ScopedVariable config("XDG_CONFIG_HOME", GetParam().configHome);
  ScopedVariable home("HOME", GetParam().home);
  test::Journal journal;
  test::ScriptedDriver driver(journal);
  driver.setInstrumentName(GetParam().instrumentName);
  EXPECT_EQ(SettingsFilePath(driver), GetParam().expected);
}

// The home directory comes from the password entry for the current user. This is expected whenever
// HOME cannot be used.
std::string AccountHome() { return getpwuid(getuid())->pw_dir; }

INSTANTIATE_TEST_SUITE_P(
    Variables, SettingsFilePathFor,
    testing::Values(LocationCase{"/cfg", "/home/u", "/cfg/RaZezi/RAZezi.ini"},
                    LocationCase{nullptr, "/home/u", "/home/u/.config/RaZezi/RAZezi.ini"},
                    LocationCase{"", "/home/u", "/home/u/.config/RaZezi/RAZezi.ini"},
                    LocationCase{"cfg", "/home/u", "/home/u/.config/RaZezi/RAZezi.ini"},
                    // Never relative to the current folder.
                    LocationCase{"cfg", "home", AccountHome() + "/.config/RaZezi/RAZezi.ini"},
                    LocationCase{nullptr, nullptr, AccountHome() + "/.config/RaZezi/RAZezi.ini"},
                    // The copy a user trains on keeps settings of its own.
                    LocationCase{"/cfg", "/home/u", "/cfg/RaZezi/virtual-instrument/RAZezi.ini",
                                 "Virtual instrument"},
                    LocationCase{nullptr, "/home/u",
                                 "/home/u/.config/RaZezi/virtual-instrument/RAZezi.ini",
                                 "Replay of run.EP1"}));

}  // namespace
}  // namespace razezi
