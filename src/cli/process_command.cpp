// razezi-ep process: a sample's spectrum file against a dark and a
// reference, through the measurement chain, written as a spectrum file.
#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "cli/spectrum_options.h"
#include "cli/spectrum_report.h"
#include "measurement/spectrum_files.h"
#include "platform/failure.h"
#include "platform/file_replacement.h"
#include "platform/utf8_path.h"
#include "platform/version.h"

namespace razezi::cli {
namespace {

constexpr std::string_view Usage =
    "usage: razezi-ep process --dark D --reference R\n"
    "                         [--mode absorbance|transmittance|dark-corrected]\n"
    "                         [--smoothing K] SAMPLE OUT\n"
    "\n"
    "Processes the spectrum of counts in SAMPLE against the dark D and the\n"
    "reference R (all three CSV files as 'razezi-ep snapshot' and File >\n"
    "Export Spectrum write them), as the window's Measure menu does, and\n"
    "writes the result to OUT: CSV when OUT ends in \".csv\", JCAMP-DX when it\n"
    "ends in \".jdx\". A pixel without a value carries its flag.\n"
    "\n"
    "  --dark D        the dark: the light blocked\n"
    "  --reference R   the reference: the blank, or the white standard; not\n"
    "                  needed for dark-corrected\n"
    "  --mode M        absorbance (the default), transmittance (in percent,\n"
    "                  reflectance alike) or dark-corrected\n"
    "  --smoothing K   the half-width of the boxcar applied to the sample, the\n"
    "                  dark and the reference alike, 0 to 50 (default 0)\n"
    "\n"
    "A dark or reference taken at another scan time or on another instrument\n"
    "than the sample is refused. Prints nothing; stderr counts the flagged\n"
    "pixels, when there are any.\n"
    "\n"
    "Exit status: 0 written, 1 a file could not be read or written or a dark\n"
    "or reference was refused (the reason on stderr), 2 bad arguments.\n";

StoredSpectrum ReadSpectrumFile(const std::string& path) {
  const std::optional<std::string> text = ReadWholeFile(PathFromUtf8(path));
  if (!text) throw Failure(path + ": File not found");
  try {
    return ReadSpectrumCsv(*text);
  } catch (const Failure& failure) {
    throw Failure(path + ": " + failure.what());
  }
}

int RunProcess(const Invocation& call) {
  const ProcessOptions options = ParseProcessOptions(call.arguments);
  try {
    const auto sample = std::make_unique<StoredSpectrum>(ReadSpectrumFile(options.sample));
    const auto dark = std::make_unique<StoredSpectrum>(ReadSpectrumFile(options.dark));
    std::unique_ptr<StoredSpectrum> reference;
    if (!options.reference.empty()) {
      reference = std::make_unique<StoredSpectrum>(ReadSpectrumFile(options.reference));
    }
    std::optional<std::string> stale =
        StaleReason(StoredRole::Dark, dark->settings, sample->settings);
    if (!stale && reference) {
      stale = StaleReason(StoredRole::Reference, reference->settings, sample->settings);
    }
    if (stale) throw Failure(*stale);

    const auto scratch = std::make_unique<ChainScratch>();
    const auto processed = std::make_unique<ProcessedSpectrum>();
    Process(options.mode, sample->counts, &dark->counts, reference ? &reference->counts : nullptr,
            options.smoothing, *scratch, *processed);
    const auto wavelengths = std::make_unique<std::array<double, PixelCount>>(
        WavelengthsNm(sample->settings.coefficients));
    SpectrumExport file;
    file.programVersion = Version;
    file.sample = sample->settings;
    file.counts = &sample->counts;
    file.dark = dark.get();
    file.reference = reference.get();
    file.smoothing = options.smoothing;
    file.processed = processed.get();
    file.wavelengthsNm = wavelengths.get();
    WriteSpectrumFile(options.out, file);
    ReportFlags(call.err, *processed);
    return ExitSuccess;
  } catch (const std::exception& failure) {
    call.err << ToolName << ": " << failure.what() << std::endl;
    return ExitFailure;
  }
}

const CommandRegistration registration{
    {"process", "turn a sample's spectrum into absorbance or transmittance", Usage, RunProcess}};

}  // namespace
}  // namespace razezi::cli
