#include "calibration/settings_location.h"

#include <optional>
#include <string>
#include <system_error>

#include "platform/failure.h"
#include "platform/file_replacement.h"

namespace razezi {

std::filesystem::path AdoptedSettingsFile(const SettingsPlaces& places) {
  std::error_code error;
  // A file that cannot even be looked at is not replaced: reading it will
  // say what is wrong.
  if (places.earlier.empty() || std::filesystem::symlink_status(places.file, error).type() !=
                                    std::filesystem::file_type::not_found) {
    return places.file;
  }
  for (const std::filesystem::path& earlier : places.earlier) {
    const std::optional<std::string> bytes = ReadWholeFile(earlier);
    if (!bytes) {
      continue;
    }
    std::filesystem::create_directories(places.file.parent_path(), error);
    if (error || !ReplaceFileAtomically(places.file, *bytes)) {
      throw Failure("Unable to write to " + places.file.filename().string());
    }
    break;
  }
  return places.file;
}

std::filesystem::path SettingsFilePath() { return AdoptedSettingsFile(SystemSettingsPlaces()); }

}  // namespace razezi
