/*
 * Finds the POSIX places of the settings file, under XDG_CONFIG_HOME or the home folder's .config.
 * These places list no earlier file, so adoption only ever copies for the virtual instrument.
 */
#include "calibration/settings_location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "platform/failure.h"
#include "platform/utf8_path.h"

namespace razezi {
namespace {

// An absolute folder from the environment, or nothing: a relative one would
// make the file depend on the current folder.
std::optional<std::filesystem::path> AbsoluteFromEnvironment(const char* name) {
  // An empty value becomes an empty path, which is not absolute and so also gives nothing.
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  std::filesystem::path folder = PathFromUtf8(value);
  if (!folder.is_absolute()) {
    return std::nullopt;
  }
  return folder;
}

std::filesystem::path HomeFolder() {
  if (auto home = AbsoluteFromEnvironment("HOME")) {
    return *home;
  }
  // Used when HOME is unset, empty or relative; only an entry holding an absolute folder is taken.
  if (const passwd* entry = ::getpwuid(::getuid());
      entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
    return PathFromUtf8(entry->pw_dir);
  }
  throw Failure("Unable to find the home folder for RAZezi.ini");
}

}  // namespace

const char VirtualInstrumentFolder[] = "virtual-instrument";

SettingsPlaces SystemSettingsPlaces() {
  const auto config = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
  // HomeFolder is called only without a usable XDG_CONFIG_HOME, so its Failure arises only then.
  // For example, HOME=/home/u gives /home/u/.config/RaZezi/RAZezi.ini.
  return {(config ? *config : HomeFolder() / ".config") / "RaZezi" / PathFromUtf8(SettingsFileName),
          {}};
}

}  // namespace razezi
