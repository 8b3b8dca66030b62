// Goal: the whole calibration from one averaged lamp scan (find the lines,
// identify them from a guess 12 nm and 2.5 % off, fit) in well under 100 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>

#include "calibration/lamp_calibration.h"
#include "calibration/lamp_lines.h"

namespace {

// The mercury-argon lines where an instrument 12 nm and 2.5 % off the
// default calibration puts them, as ten scans with noise average them.
razezi::AveragedScan LampScan() {
  const razezi::Quadratic truth{0.34536 * 1.025, 0.000032 * 1.025, 349.6};
  razezi::AveragedScan scan{std::vector<double>(razezi::PixelCount, 300.0),
                            std::vector<bool>(razezi::PixelCount, false)};
  for (const double nm : razezi::MercuryArgonLines().wavelengthsNm) {
    const double c = truth.c3 - nm;
    const double centre = -2 * c / (truth.c1 + std::sqrt(truth.c1 * truth.c1 - 4 * truth.c2 * c));
    for (int p = 0; p < razezi::PixelCount; ++p) {
      scan.counts[p] += 1000 * std::exp(-0.5 * (p - centre) * (p - centre) / 1.44);
    }
  }
  std::mt19937_64 random(3);
  std::normal_distribution<double> noise(0, 1.2);
  for (double& counts : scan.counts) counts += noise(random);
  return scan;
}

void BM_CalibrateFromLampScan(benchmark::State& state) {
  const razezi::AveragedScan scan = LampScan();
  const razezi::Quadratic guess{0.34536F, 0.000032F, 337.6F};
  for (auto _ : state) {
    razezi::LampCalibration result = razezi::CalibrateFromLampScan(scan, guess);
    if (result.refusal != razezi::Refusal::None) state.SkipWithError("refused");
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_CalibrateFromLampScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
