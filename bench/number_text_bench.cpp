// The number text forms against the standard library's formatting of the
// same values: a conversion file writes one intensity per pixel and episode,
// 2051 per episode.
#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "calibration/number_text.h"

namespace {

constexpr std::size_t kValues = 8192;  // a power of two: the loop wraps with a mask

// Realistic intensities (0..65535 counts, with fractions from averaging)
// mixed with a quarter of arbitrary finite singles.
const std::vector<float>& Values() {
  static const std::vector<float> values = [] {
    std::mt19937 random(2051);
    std::uniform_real_distribution<float> counts(0.0f, 65535.0f);
    std::vector<float> v;
    while (v.size() < kValues) {
      if (v.size() % 4 != 3) {
        v.push_back(counts(random));
      } else {
        const float any = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (std::isfinite(any)) v.push_back(any);
      }
    }
    return v;
  }();
  return values;
}

template <typename Format>
void Run(benchmark::State& state, Format format) {
  const std::vector<float>& values = Values();
  char buffer[64];
  std::size_t i = 0;
  for (auto _ : state) {
    char* end = format(buffer, values[i]);
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
    i = (i + 1) & (kValues - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_WriteScientificText(benchmark::State& state) {
  Run(state, [](char* out, float v) { return razezi::WriteScientificText(out, v, '.'); });
}
// A line of a conversion file: the values of a run formatted by one call.
void BM_WriteScientificTexts(benchmark::State& state) {
  const std::vector<float>& values = Values();
  std::vector<char> buffer(kValues * razezi::kScientificTextCapacity);
  for (auto _ : state) {
    char* end = razezi::WriteScientificTexts(buffer.data(), values.data(), kValues, '.');
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kValues));
}
void BM_ScientificText(benchmark::State& state) {
  Run(state, [](char* out, float v) {
    const std::string text = razezi::ScientificText(v, '.');
    return out + text.size();
  });
}
void BM_FloatFixedText_7_1(benchmark::State& state) {
  Run(state, [](char* out, float v) {
    const std::string text = razezi::FloatFixedText(7, 1, v);
    return out + text.size();
  });
}
void BM_WriteFloatFixedText_7_1(benchmark::State& state) {
  Run(state, [](char* out, float v) { return razezi::WriteFloatFixedText(out, 7, 1, v); });
}
void BM_snprintf_E3(benchmark::State& state) {
  Run(state, [](char* out, float v) { return out + std::snprintf(out, 64, "%.3E", double{v}); });
}
void BM_to_chars_scientific_3(benchmark::State& state) {
  Run(state, [](char* out, float v) {
    return std::to_chars(out, out + 64, v, std::chars_format::scientific, 3).ptr;
  });
}

BENCHMARK(BM_WriteScientificText);
BENCHMARK(BM_WriteScientificTexts);
BENCHMARK(BM_ScientificText);
BENCHMARK(BM_WriteFloatFixedText_7_1);
BENCHMARK(BM_FloatFixedText_7_1);
BENCHMARK(BM_snprintf_E3);
BENCHMARK(BM_to_chars_scientific_3);

}  // namespace

BENCHMARK_MAIN();
