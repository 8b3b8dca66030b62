// The measurement chain's cost per complete scan with all of it on: N = 16,
// k = 3, absorbance. A scan is added to the average; when the sixteenth
// arrives, the average is processed against a dark and a reference. The
// worst case is a tick that both adds a scan and processes, measured on its
// own as well. The goal: the whole scan tick, chain and drawing, under 50 us
// per scan, the tick that processes included. Heap allocations during the
// measured work are counted and reported as the counter "allocs" per
// iteration; it must stay 0.

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

#include "measurement/averaged_spectrum.h"
#include "measurement/measurement_chain.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

// Neither is inlined: GCC would otherwise see malloc() and free() meet the
// operators and take them for a mismatch.
[[gnu::noinline]] void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace razezi;

constexpr int Scans = 16;
constexpr int Smoothing = 3;

// A broad source over the dark, its counts varying from scan to scan.
Scan SourceScan(double height, int variant) {
  Scan scan;
  for (int p = 0; p < PixelCount; ++p) {
    const double source = height * std::exp(-std::pow((p - 1000) / 600.0, 2));
    scan[p] = static_cast<float>(std::round(200 + source + 7 * std::sin(p * 0.37 + variant)));
  }
  return scan;
}

struct Bench {
  std::unique_ptr<std::array<Scan, Scans>> scans = std::make_unique<std::array<Scan, Scans>>();
  std::unique_ptr<SpectrumAverager> sample = std::make_unique<SpectrumAverager>(Scans);
  std::unique_ptr<AveragedSpectrum> dark = std::make_unique<AveragedSpectrum>();
  std::unique_ptr<AveragedSpectrum> reference = std::make_unique<AveragedSpectrum>();
  std::unique_ptr<ChainScratch> scratch = std::make_unique<ChainScratch>();
  std::unique_ptr<ProcessedSpectrum> shown = std::make_unique<ProcessedSpectrum>();

  Bench() {
    SpectrumAverager averager(Scans);
    for (int i = 0; i < Scans; ++i) averager.add(SourceScan(0, i));
    *dark = averager.result();
    averager.restart(Scans);
    for (int i = 0; i < Scans; ++i) averager.add(SourceScan(2400, i));
    *reference = averager.result();
    for (int i = 0; i < Scans; ++i) (*scans)[i] = SourceScan(900, i);
  }

  void process() {
    Process(DisplayMode::Absorbance, sample->result(), dark.get(), reference.get(), Smoothing,
            *scratch, *shown);
  }
};

void Report(benchmark::State& state, long before, int scansPerIteration) {
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations.load() - before),
                                                benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * scansPerIteration);
}

// Sixteen scans averaged and the average processed: divide by 16 for the
// cost per scan (items_per_second counts scans).
void SixteenScansAveragedAndProcessed(benchmark::State& state) {
  Bench bench;
  const long before = allocations.load();
  for (auto _ : state) {
    bench.sample->restart(Scans);
    for (int i = 0; i < Scans; ++i) bench.sample->add((*bench.scans)[i]);
    bench.process();
    benchmark::DoNotOptimize(bench.shown->value.data());
  }
  Report(state, before, Scans);
}

// The tick that completes the average: one scan added, then processing.
void LastScanAddedAndProcessed(benchmark::State& state) {
  Bench bench;
  for (int i = 0; i < Scans; ++i) bench.sample->add((*bench.scans)[i]);
  const long before = allocations.load();
  for (auto _ : state) {
    bench.sample->restart(Scans);
    bench.sample->add((*bench.scans)[0]);
    bench.process();
    benchmark::DoNotOptimize(bench.shown->value.data());
  }
  Report(state, before, 1);
}

// Any other tick: one scan added.
void OneScanAdded(benchmark::State& state) {
  Bench bench;
  const long before = allocations.load();
  int next = 0;
  for (auto _ : state) {
    if (bench.sample->complete()) bench.sample->restart(Scans);
    bench.sample->add((*bench.scans)[next]);
    next = (next + 1) % Scans;
    benchmark::ClobberMemory();
  }
  Report(state, before, 1);
}

BENCHMARK(SixteenScansAveragedAndProcessed);
BENCHMARK(LastScanAddedAndProcessed);
BENCHMARK(OneScanAdded);

}  // namespace

BENCHMARK_MAIN();
