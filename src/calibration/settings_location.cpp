/*
 * Decides which settings file the program uses and, on a first start, seeds it from an earlier
 * one. SettingsFilePath takes the system's places, swaps in the virtual instrument's when the
 * driver names an instrument, and passes them to AdoptedSettingsFile. AdoptedSettingsFile copies
 * the first readable earlier file into place only while the settings file is absent.
 */
#include "calibration/settings_location.h"

#include <optional>
#include <string>
#include <system_error>

#include "driver/driver.h"
#include "platform/failure.h"
#include "platform/file_replacement.h"
#include "platform/folder_creation.h"
#include "platform/utf8_path.h"

namespace razezi {

std::filesystem::path AdoptedSettingsFile(const SettingsPlaces& places) {
  // With the error_code overload, a failed look yields a type other than not_found instead of
  // throwing, so the early return keeps that file; a dangling symlink also counts as present.
  std::error_code error;
  // A file that cannot even be looked at is not replaced: reading it will
  // say what is wrong.
  if (places.earlier.empty() || std::filesystem::symlink_status(places.file, error).type() !=
                                    std::filesystem::file_type::not_found) {
    return places.file;
  }
  // Earlier files are tried in order; one for which ReadWholeFile gives nothing is skipped, and
  // when none gives bytes the absent path is returned as it is.
  for (const std::filesystem::path& earlier : places.earlier) {
    const std::optional<std::string> bytes = ReadWholeFile(earlier);
    if (!bytes) {
      continue;
    }
    const Failure refused("Unable to write to " + Utf8FromPath(places.file.filename()));
    try {
      CreateFolders(places.file.parent_path());
    } catch (const IoError&) {
      throw refused;
    }
    // Only the first earlier file read is copied; the break ignores the rest.
    if (!ReplaceFileAtomically(places.file, *bytes)) throw refused;
    break;
  }
  return places.file;
}

SettingsPlaces VirtualInstrumentPlaces(const SettingsPlaces& instrument) {
  // For example, …/RaZezi/RAZezi.ini becomes …/RaZezi/virtual-instrument/RAZezi.ini on POSIX, with
  // the instrument's file preferred over its own earlier files.
  SettingsPlaces places{instrument.file.parent_path() / PathFromUtf8(VirtualInstrumentFolder) /
                            PathFromUtf8(SettingsFileName),
                        {instrument.file}};
  places.earlier.insert(places.earlier.end(), instrument.earlier.begin(), instrument.earlier.end());
  return places;
}

std::filesystem::path SettingsFilePath(Driver& driver) {
  const SettingsPlaces instrument = SystemSettingsPlaces();
  // A non-empty instrument name selects the virtual instrument's places.
  return AdoptedSettingsFile(driver.InstrumentName().empty() ? instrument
                                                             : VirtualInstrumentPlaces(instrument));
}

}  // namespace razezi
