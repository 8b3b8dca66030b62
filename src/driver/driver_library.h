#pragma once

#include <string>

#include "driver/driver.h"

namespace razezi {

// The full path of the driver library the program has loaded, as UTF-8.
// Raises Failure when no driver library is loaded.
std::string DriverLibraryPath();

// The file version in the version resource of the library at `path` (UTF-8),
// as "1.2.0.0": on Windows, where the maker stamps its releases so. Empty
// where the library carries none, and always on Linux, whose shared
// libraries have no such resource.
std::string LibraryFileVersion(const std::string& path);

// Which instrument a spectrum was taken on, as its files record it and as a
// dark or reference is matched against a sample: "virtual" for the virtual
// instrument (its library names what it drives), else the full path of the
// driver library, so that a spectrum of one instrument is never taken for
// one of another installed beside it.
std::string InstrumentIdentity(Driver& driver);

}  // namespace razezi
