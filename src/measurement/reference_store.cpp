/*
 * Keeps the dark and the reference across restarts as spectrum CSV files in the settings folder,
 * one file per role, named after the role. Saving runs the stored counts through the chain in
 * Counts mode and writes them with the same writer the exports use. Loading reads them back with
 * the spectrum CSV reader. Forgetting erases the file if one is there.
 */
#include "measurement/reference_store.h"

#include <memory>
#include <string>
#include <system_error>

#include "measurement/spectrum_files.h"
#include "platform/failure.h"
#include "platform/file_replacement.h"
#include "platform/folder_creation.h"
#include "platform/system_file.h"
#include "platform/utf8_path.h"
#include "platform/version.h"

namespace razezi {

std::filesystem::path StoredSpectrumPath(const std::filesystem::path& settingsFolder,
                                         StoredRole role) {
  return settingsFolder / PathFromUtf8(std::string(RoleName(role)) + ".csv");
}

void SaveStoredSpectrum(const std::filesystem::path& settingsFolder, StoredRole role,
                        const StoredSpectrum& spectrum) {
  // Written as a spectrum of counts, unsmoothed, so that it reads back as
  // any other: the chain's working arrays are too large for the stack.
  const auto scratch = std::make_unique<ChainScratch>();
  const auto counts = std::make_unique<ProcessedSpectrum>();
  // Counts mode needs neither dark nor reference, so both are null, and smoothing 0 leaves the
  // counts column as the value.
  Process(DisplayMode::Counts, spectrum.counts, nullptr, nullptr, 0, *scratch, *counts);
  const auto wavelengths =
      std::make_unique<WavelengthTable>(WavelengthsNm(spectrum.settings.coefficients));
  SpectrumExport file{.programVersion = Version,
                      .sample = spectrum.settings,
                      .counts = &spectrum.counts,
                      .processed = counts.get(),
                      .wavelengthsNm = wavelengths.get()};
  CreateFolders(settingsFolder);
  WriteSpectrumFile(Utf8FromPath(StoredSpectrumPath(settingsFolder, role)), file);
}

std::optional<StoredSpectrum> LoadStoredSpectrum(const std::filesystem::path& settingsFolder,
                                                 StoredRole role) {
  const std::filesystem::path path = StoredSpectrumPath(settingsFolder, role);
  const std::optional<std::string> text = ReadWholeFile(path);
  if (!text) return std::nullopt;
  try {
    return ReadSpectrumCsv(*text);
  } catch (const Failure& failure) {
    // The path goes in front of the reader's line-numbered reason, so the message names which
    // stored file failed.
    throw Failure(Utf8FromPath(path) + ": " + failure.what());
  }
}

void ForgetStoredSpectrum(const std::filesystem::path& settingsFolder, StoredRole role) {
  const std::filesystem::path path = StoredSpectrumPath(settingsFolder, role);
  std::error_code error;
  // An absent file is not an error: there is nothing to forget, and no erase is attempted.
  if (std::filesystem::symlink_status(path, error).type() ==
      std::filesystem::file_type::not_found) {
    return;
  }
  EraseFile(Utf8FromPath(path));
}

}  // namespace razezi
