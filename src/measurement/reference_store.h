#pragma once

#include <filesystem>
#include <optional>

#include "measurement/stored_spectrum.h"

namespace razezi {

// The dark and the reference survive a restart: each is kept whole, with its
// settings, in a file of its own in the settings folder ("dark.csv",
// "reference.csv", in the spectrum CSV the exports use), replaced atomically.
std::filesystem::path StoredSpectrumPath(const std::filesystem::path& settingsFolder,
                                         StoredRole role);
void SaveStoredSpectrum(const std::filesystem::path& settingsFolder, StoredRole role,
                        const StoredSpectrum& spectrum);
// Nothing when no file is there; a file that does not read is reported
// (Failure naming it) rather than used.
std::optional<StoredSpectrum> LoadStoredSpectrum(const std::filesystem::path& settingsFolder,
                                                 StoredRole role);
void ForgetStoredSpectrum(const std::filesystem::path& settingsFolder, StoredRole role);

}  // namespace razezi
