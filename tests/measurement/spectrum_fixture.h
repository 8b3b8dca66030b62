/*
 * Builds repeatable test spectra from a seeded generator and plain settings for them.
 * ExportFixture keeps a sample, dark and reference together with the buffers and wavelength table
 * an export points into. ExportFixture::make runs Process for a display mode and returns a
 * SpectrumExport whose pointers all lead back into the fixture. The fixture must therefore outlive
 * every export it makes, and each make call overwrites the one processed buffer that earlier
 * exports share. The remaining helpers read and write whole files byte for byte and split text
 * into newline-ended lines and comma fields.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "measurement/measurement_chain.h"
#include "measurement/spectrum_files.h"

// Spectra whose numbers need every digit to read back: a file that rounds
// anything shows it.
namespace razezi::test {

inline AveragedSpectrum AwkwardSpectrum(std::uint32_t seed, double level,
                                        const std::vector<int>& saturated = {}) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> spread(0.5, 1.5);
  AveragedSpectrum spectrum;
  for (std::size_t p = 0; p < PixelCount; ++p) {
    // The spread runs from 0.5 to 1.5, and dividing by 3 leaves most means without a short decimal
    // form; with level 3000 the means fall between 500 and 1500.
    spectrum.mean[p] = level * spread(random) / 3;
    // The highest count sits 1% above the mean and is rounded to float.
    spectrum.max[p] = static_cast<float>(spectrum.mean[p] * 1.01);
  }
  // Each saturated index must lie in 0..PixelCount-1; only that pixel's highest count changes, and
  // its mean stays as drawn.
  for (const int p : saturated) spectrum.max[static_cast<std::size_t>(p)] = FullScaleCounts;
  // Matches the scan count SettingsOf gives, so counts and settings agree.
  spectrum.scans = 7;
  return spectrum;
}

inline SpectrumSettings SettingsOf(std::string instrument, std::string taken) {
  SpectrumSettings settings;
  settings.scanTimeMs = 100;
  settings.scans = 7;
  settings.coefficients = {0.34536F, 0.000032F, 337.6F};
  settings.instrument = std::move(instrument);
  settings.takenUtc = std::move(taken);
  return settings;
}

// A spectrum to export and all it points to, kept together.
struct ExportFixture {
  StoredSpectrum sample{AwkwardSpectrum(1, 3000, {5, 900}),
                        SettingsOf("virtual", "2026-12-17T19:28:32.123Z")};
  StoredSpectrum dark{AwkwardSpectrum(2, 300, {1200}),
                      SettingsOf("virtual", "2026-12-17T19:20:00.000Z")};
  StoredSpectrum reference{AwkwardSpectrum(3, 3500, {1500}),
                           SettingsOf("virtual", "2026-12-17T19:21:00.500Z")};
  std::unique_ptr<ChainScratch> scratch = std::make_unique<ChainScratch>();
  std::unique_ptr<ProcessedSpectrum> processed = std::make_unique<ProcessedSpectrum>();
  // Computed once from the sample's coefficients; changing those coefficients afterwards leaves
  // this table as it was.
  WavelengthTable wavelengths = WavelengthsNm(sample.settings.coefficients);

  // One pixel of each flag but saturation: the sample at the dark, the
  // reference below it.
  static constexpr int SampleAtDarkPixel = 100, ReferenceAtDarkPixel = 200;
  ExportFixture() {
    sample.counts.mean[SampleAtDarkPixel] = dark.counts.mean[SampleAtDarkPixel] - 0.25;
    reference.counts.mean[ReferenceAtDarkPixel] = dark.counts.mean[ReferenceAtDarkPixel] - 1;
  }

  // The export of the sample in `mode`, with what the mode needs.
  SpectrumExport make(DisplayMode mode, int smoothing) {
    // These locals hide the members of the same names, which is why the members below are reached
    // through this->; a part the mode does not need is passed to Process as null.
    const bool dark = NeedsDark(mode), reference = NeedsReference(mode);
    Process(mode, sample.counts, dark ? &this->dark.counts : nullptr,
            reference ? &this->reference.counts : nullptr, smoothing, *scratch, *processed);
    SpectrumExport spectrum;
    spectrum.programVersion = "9.8.7";
    spectrum.sample = sample.settings;
    spectrum.counts = &sample.counts;
    spectrum.dark = dark ? &this->dark : nullptr;
    spectrum.reference = reference ? &this->reference : nullptr;
    spectrum.smoothing = smoothing;
    spectrum.processed = processed.get();
    spectrum.wavelengthsNm = &wavelengths;
    return spectrum;
  }
};

inline std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteText(const std::filesystem::path& file, const std::string& text) {
  // Binary mode keeps line endings as written, and the temporary stream closes at the end of the
  // statement.
  std::ofstream(file, std::ios::binary) << text;
}

// Only newline-ended lines are kept: "a\nb" gives {"a"}, and "a\n\n" gives {"a", ""}.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Always returns at least one field and knows no quoting: "a,,b" gives {"a", "", "b"}, and an
// empty line gives {""}.
inline std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
    fields.push_back(line.substr(start, comma - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

}  // namespace razezi::test
