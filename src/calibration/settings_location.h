#pragma once

#include <filesystem>
#include <vector>

namespace razezi {

class Driver;

inline constexpr const char* SettingsFileName = "RAZezi.ini";

// Where the settings file is, and where a settings file the user had before
// it existed may be.
struct SettingsPlaces {
  std::filesystem::path file;
  // Files whose copy the first start makes the settings file, the one
  // preferred first.
  std::vector<std::filesystem::path> earlier;
};

// The system's places, never relative to the current folder:
// - POSIX: "RAZezi.ini" in $XDG_CONFIG_HOME/RaZezi, or in $HOME/.config/RaZezi
//   when XDG_CONFIG_HOME is unset, empty or relative; nothing earlier.
//   Raises Failure when no home folder is known.
// - Windows: "RAZezi.ini" in %APPDATA%\RaZezi (the user's roaming
//   application data); earlier, the user's virtualised copy of the Windows
//   directory's file (%LOCALAPPDATA%\VirtualStore\Windows\RAZezi.ini), then
//   the Windows directory's own. APPDATA and LOCALAPPDATA count when they
//   hold an absolute folder; otherwise the system's known folders do.
SettingsPlaces SystemSettingsPlaces();

// `places.file`, which a first start (when it does not exist) makes a
// whole copy of the first earlier file that exists, so that a laboratory
// keeps the calibration it has. Raises the IoError of an earlier file that
// exists but cannot be read, and Failure "Unable to write to RAZezi.ini"
// when the copy cannot be made.
std::filesystem::path AdoptedSettingsFile(const SettingsPlaces& places);

// The name of the virtual instrument's settings folder: "virtual-instrument"
// on POSIX, "Virtual instrument" on Windows.
extern const char VirtualInstrumentFolder[];

// The virtual instrument's places beside `instrument`'s: its own settings
// file in a folder of its own inside the instrument's settings folder, so
// that calibrating the copy a user trains on never changes the instrument's
// calibration, and the two take locks of their own and can run side by
// side. Its first start copies the instrument's settings file (or the first
// earlier file that exists), so that training starts from the real
// calibration.
SettingsPlaces VirtualInstrumentPlaces(const SettingsPlaces& instrument);

// The settings file of the system's places for `driver`, adopted: the
// virtual instrument's when the driver says that it drives the virtual
// instrument (it names what it drives; the maker's library does not), the
// instrument's otherwise.
std::filesystem::path SettingsFilePath(Driver& driver);

}  // namespace razezi
