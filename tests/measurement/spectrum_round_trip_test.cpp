// Everything the spectrum writers write, our readers read back: the CSV to
// the bit through ReadSpectrumCsv and its value and flag columns, the
// JCAMP-DX pairs as numbers, over random spectra in which every pixel state
// the chain knows meets every other.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "measurement/spectrum_files.h"
#include "spectrum_fixture.h"

namespace razezi::test {
namespace {

template <typename Number>
bool SameBits(Number a, Number b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

template <typename Number>
bool Parses(std::string_view text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size() &&
         std::isfinite(value);
}

// A pixel as the averager leaves it: a mean with its highest count, which
// is full scale or beyond for a clipped pixel, and +infinity for one whose
// value the driver lost (its mean then NaN or an infinity).
AveragedSpectrum RandomSpectrum(std::mt19937& random, double level, int scans) {
  std::uniform_real_distribution<double> spread(0.02, 1.5);
  std::uniform_int_distribution<int> state(0, 199);
  AveragedSpectrum spectrum;
  constexpr float Infinity = std::numeric_limits<float>::infinity();
  for (std::size_t p = 0; p < PixelCount; ++p) {
    spectrum.mean[p] = level * spread(random) / 3;
    spectrum.max[p] = static_cast<float>(spectrum.mean[p] * 1.01);
    switch (state(random)) {
      case 0:
        spectrum.max[p] = FullScaleCounts;
        break;
      case 1:
        spectrum.mean[p] = std::numeric_limits<double>::quiet_NaN();
        spectrum.max[p] = Infinity;
        break;
      case 2:
        spectrum.mean[p] = random() % 2 ? HUGE_VAL : -HUGE_VAL;
        spectrum.max[p] = Infinity;
        break;
      default:
        break;
    }
  }
  spectrum.scans = scans;
  return spectrum;
}

struct Written {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

Written Split(const std::string& csv) {
  Written written;
  const std::vector<std::string> lines = Lines(csv);
  std::size_t row = 0;
  while (row < lines.size() && lines[row].starts_with("# ")) ++row;
  EXPECT_LT(row, lines.size());
  written.header = Fields(lines[row]);
  for (++row; row < lines.size(); ++row) written.rows.push_back(Fields(lines[row]));
  return written;
}

int Column(const Written& written, const std::string& name) {
  for (std::size_t c = 0; c < written.header.size(); ++c) {
    if (written.header[c] == name) return static_cast<int>(c);
  }
  return -1;
}

// `flagsMet` gathers the flags as the file names them, so that the property
// is shown to have met each of them.
void ExpectCsvReadsBack(const ExportFixture& fixture, const SpectrumExport& spectrum,
                        std::set<std::string>& flagsMet) {
  const std::string csv = SpectrumCsv(spectrum);
  StoredSpectrum read;
  ASSERT_NO_THROW(read = ReadSpectrumCsv(csv));
  EXPECT_EQ(read.settings.scans, spectrum.sample.scans);
  const AveragedSpectrum& counts = *spectrum.counts;
  for (int p = 0; p < PixelCount; ++p) {
    ASSERT_TRUE(SameBits(read.counts.max[p], counts.max[p])) << p;
    if (!counts.saturated(p)) {
      ASSERT_TRUE(SameBits(read.counts.mean[p], counts.mean[p])) << p;
    }
  }

  const Written written = Split(csv);
  ASSERT_EQ(written.rows.size(), static_cast<std::size_t>(PixelCount));
  const ProcessedSpectrum& processed = *spectrum.processed;
  // Counts unsmoothed have no column of their own: the counts are the value.
  const bool smoothedCounts = processed.mode == DisplayMode::Counts && spectrum.smoothing > 0;
  const int valueColumn =
      Column(written, smoothedCounts ? "smoothed_counts" : std::string(ModeColumn(processed.mode)));
  const struct {
    const char* name;
    const StoredSpectrum* spectrum;
  } means[] = {{"dark", spectrum.dark}, {"reference", spectrum.reference}};
  for (int p = 0; p < PixelCount; ++p) {
    const std::vector<std::string>& row = written.rows[static_cast<std::size_t>(p)];
    ASSERT_EQ(row.size(), written.header.size()) << p;
    float wavelength = 0;
    ASSERT_TRUE(Parses(row[1], wavelength)) << p;
    ASSERT_TRUE(SameBits(wavelength, fixture.wavelengths[static_cast<std::size_t>(p)])) << p;
    ASSERT_EQ(row.back(), FlagName(processed.flag[p])) << p;
    flagsMet.insert(row.back());
    for (const auto& [name, stored] : means) {
      if (stored == nullptr) continue;
      const std::string& field = row[static_cast<std::size_t>(Column(written, name))];
      if (stored->counts.saturated(p)) {
        ASSERT_EQ(field, "") << name << " " << p;
        continue;
      }
      double mean = 0;
      ASSERT_TRUE(Parses(field, mean)) << name << " " << p << " '" << field << "'";
      ASSERT_TRUE(SameBits(mean, stored->counts.mean[p])) << name << " " << p;
    }
    if (valueColumn < 0) continue;
    const std::string& field = row[static_cast<std::size_t>(valueColumn)];
    const PixelFlag flag = processed.flag[p];
    const bool hasValue =
        flag == PixelFlag::None ||
        (processed.mode == DisplayMode::Transmittance && flag == PixelFlag::SampleAtDark);
    ASSERT_EQ(field.empty(), !hasValue) << p << " '" << field << "'";
    if (field.empty()) continue;
    double value = 0;
    ASSERT_TRUE(Parses(field, value)) << p << " '" << field << "'";
    ASSERT_TRUE(SameBits(value, processed.value[p])) << p;
  }
}

// Every pair "x,y" between ##XYPOINTS= and ##END= is two numbers, NPOINTS
// of them, one for each pixel with a value.
void ExpectJcampReadsBack(const SpectrumExport& spectrum) {
  const FlagCounts flags = CountFlags(*spectrum.processed);
  const int valid = PixelCount - flags.saturated - flags.referenceAtDark - flags.sampleAtDark;
  if (valid == 0) return;  // refused, as its own test shows
  const std::vector<std::string> lines = Lines(SpectrumJcamp(spectrum));
  std::size_t line = 0;
  while (line < lines.size() && !lines[line].starts_with("##XYPOINTS=")) ++line;
  int pairs = 0;
  for (++line; line < lines.size() && !lines[line].starts_with("##"); ++line) {
    const std::vector<std::string> xy = Fields(lines[line]);
    ASSERT_EQ(xy.size(), 2u) << lines[line];
    double x = 0, y = 0;
    ASSERT_TRUE(Parses(xy[0], x) && Parses(xy[1], y)) << lines[line];
    ++pairs;
  }
  EXPECT_EQ(pairs, valid);
}

TEST(SpectrumFilesRoundTrip, EveryFileWrittenOverEveryPixelStateReadsBackGuardsAnUnreadableFile) {
  std::mt19937 random(31);
  // A dark or reference from a recording averages as many scans as it had
  // records, beyond the largest N.
  std::uniform_int_distribution<int> scans(1, 5000);
  std::set<std::string> flagsMet;
  for (int run = 0; run < 6; ++run) {
    ExportFixture fixture;
    fixture.sample.counts = RandomSpectrum(random, 3000, scans(random));
    fixture.sample.settings.scans = fixture.sample.counts.scans;
    fixture.dark.counts = RandomSpectrum(random, 600, scans(random));
    fixture.dark.settings.scans = fixture.dark.counts.scans;
    fixture.reference.counts = RandomSpectrum(random, 3500, scans(random));
    fixture.reference.settings.scans = fixture.reference.counts.scans;
    for (const DisplayMode mode : {DisplayMode::Counts, DisplayMode::DarkCorrected,
                                   DisplayMode::Transmittance, DisplayMode::Absorbance}) {
      for (const int smoothing : {0, 1, 4}) {
        SCOPED_TRACE("run " + std::to_string(run) + ", mode " + std::string(ModeColumn(mode)) +
                     ", smoothing " + std::to_string(smoothing));
        const SpectrumExport spectrum = fixture.make(mode, smoothing);
        ExpectCsvReadsBack(fixture, spectrum, flagsMet);
        ExpectJcampReadsBack(spectrum);
        if (HasFatalFailure()) return;
      }
    }
  }
  EXPECT_EQ(flagsMet,
            (std::set<std::string>{"", "saturated", "reference_at_dark", "sample_at_dark"}));
}

}  // namespace
}  // namespace razezi::test
