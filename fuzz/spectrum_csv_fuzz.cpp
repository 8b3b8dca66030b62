// Any bytes as a spectrum CSV, read as razezi-ep process reads a sample, a
// dark or a reference: the reader raises Failure or gives a spectrum, never
// anything else. What it accepts, the writer writes again and the reader
// reads back to the bit. The seeds are files snapshot and process wrote,
// with every flag and a value the driver lost among them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "measurement/measurement_chain.h"
#include "measurement/spectrum_files.h"
#include "platform/failure.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "spectrum csv: %s\n", what);
    std::abort();
  }
}

template <typename Number>
bool SameBits(Number a, Number b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace razezi;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  StoredSpectrum read;
  try {
    read = ReadSpectrumCsv(text);
  } catch (const Failure&) {
    return 0;
  }

  // Written again as counts, with the settings read, and read once more.
  const auto processed = std::make_unique<ProcessedSpectrum>();
  const auto scratch = std::make_unique<ChainScratch>();
  Process(DisplayMode::Counts, read.counts, nullptr, nullptr, 0, *scratch, *processed);
  const auto wavelengths =
      std::make_unique<WavelengthTable>(WavelengthsNm(read.settings.coefficients));
  SpectrumExport file;
  file.programVersion = "fuzz";
  file.sample = read.settings;
  file.counts = &read.counts;
  file.processed = processed.get();
  file.wavelengthsNm = wavelengths.get();
  // A carriage return inside a value reads as part of it, but the writer
  // refuses a value that a reader could take for a line end.
  for (const std::string* value : {&read.settings.instrument, &read.settings.takenUtc}) {
    if (value->find('\r') != std::string::npos) return 0;
  }
  StoredSpectrum again;
  try {
    again = ReadSpectrumCsv(SpectrumCsv(file));
  } catch (const Failure& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    Check(false, "a spectrum read is written as a file that is not read back");
  }
  Check(again.settings.scans == read.settings.scans, "the number of scans changed");
  Check(again.settings.takenUtc == read.settings.takenUtc, "the time changed");
  for (int p = 0; p < PixelCount; ++p) {
    Check(SameBits(again.counts.max[p], read.counts.max[p]), "a highest count changed");
    Check(read.counts.saturated(p) || SameBits(again.counts.mean[p], read.counts.mean[p]),
          "a mean changed");
  }
  return 0;
}
