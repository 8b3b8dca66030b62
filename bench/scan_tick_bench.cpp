// The cost of one tick of the scan cycle: a tick that finds a complete scan
// (both copies and the trace drawn into the window's backing image) and the
// common tick that finds none. Heap allocations during the measured ticks are
// counted and reported as the counter "allocs" per tick; it must stay 0.
// WholeChainTick is the complete-scan tick while the window shows the
// absorbance of blocks of 16 scans smoothed with k = 3: its goal is under
// 50 us per complete scan.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "acquisition/scan_cycle.h"
#include "acquisition/spectrum_graph.h"
#include "app/qt/qt_surface.h"
#include "core/unit.h"
#include "measurement/measurement_state.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace razezi;

// Answers every read with the same status, handing out one of two scans in
// turn so that each trace differs from the one it replaces.
class BenchDriver final : public Driver {
public:
  explicit BenchDriver(std::int32_t status) : status_(status) {
    for (int i = 0; i < PixelCount; ++i) {
      const double peak = 3000.0 * std::exp(-std::pow((i - 700) / 40.0, 2));
      scans_[0][i] = static_cast<float>(200 + peak + 30 * std::sin(i * 0.3));
      scans_[1][i] = static_cast<float>(220 + 0.8 * peak + 30 * std::cos(i * 0.2));
    }
  }
  std::int32_t DriverReadScan(std::int32_t, const float** data) override {
    if (status_ <= 0) {
      *data = scans_[next_].data();
      next_ ^= 1;
    }
    return status_;
  }
  std::int32_t DriverOpen() override { return 0; }
  std::int32_t DriverSetScanTime(std::int32_t) override { return 0; }
  std::int32_t DriverClose() override { return 0; }
  std::int32_t DriverConfigure(std::int32_t, std::int32_t, std::int32_t) override { return 0; }
  std::int32_t DriverSetMode(std::int32_t) override { return 0; }

private:
  std::int32_t status_;
  Scan scans_[2]{};
  int next_ = 0;
};

[[noreturn]] void Unexpected() { throw std::logic_error("not expected in a measured tick"); }

class BenchTimer final : public ScanTimer {
public:
  void setInterval(int) override {}
  int interval() const override { return 4; }
  bool enabled() const override { return true; }
  void stop() override { Unexpected(); }
};

// The desktop as far as a tick without a box touches it.
class BenchPlatform final : public Platform {
public:
  Button messageBox(BoxType, std::string_view, Button) override { Unexpected(); }
  std::optional<std::string> inputQuery(std::string_view, std::string_view,
                                        std::string_view) override {
    Unexpected();
  }
  std::optional<std::string> openFileDialog(const FileDialogOptions&) override { Unexpected(); }
  std::optional<std::string> saveFileDialog(const FileDialogOptions&) override { Unexpected(); }
  void beep() override { Unexpected(); }
  ScanTimer& timer() override { return timer_; }
  Surface& surface() override { return surface_; }
  std::unique_ptr<ManualResetEvent> createEvent() override { Unexpected(); }
  double now() const override { Unexpected(); }
  char decimalSeparator() const override { return '.'; }
  bool isLegacyFamily() const override { return false; }
  int startProgram(std::string_view, std::string_view, std::string_view, int) override {
    Unexpected();
  }
  void installExitHook(std::function<void()>) override { Unexpected(); }
  void closeMainWindow() override { Unexpected(); }
  void terminate() override { Unexpected(); }

  QtSurface& qtSurface() { return surface_; }

private:
  BenchTimer timer_;
  QtSurface surface_{QSize(528, 317)};
};

// A dark and a reference as Take Dark and Take Reference keep them, of
// `scans` flat scans.
StoredSpectrum Stored(float counts, int scans) {
  SpectrumAverager average(scans);
  Scan scan;
  scan.fill(counts);
  for (int i = 0; i < scans; ++i) average.add(scan);
  return StoredSpectrum{average.result(), SpectrumSettings{}};
}

// The window measuring with the whole chain: absorbance of blocks of 16
// scans, smoothed with a half-width of 3.
void MeasureWithTheWholeChain(Unit& unit) {
  MeasurementState& measuring = *unit.measurement;
  measuring.dark = Stored(150, 16);
  measuring.reference = Stored(3900, 16);
  measuring.mode = DisplayMode::Absorbance;
  measuring.averaged = 16;
  measuring.smoothing = 3;
  measuring.checkedScanTimeMs = unit.ScanTimeMs;  // found valid when chosen
}

void RunTicks(benchmark::State& state, std::int32_t status, bool wholeChain = false) {
  BenchPlatform platform;
  BenchDriver driver(status);
  Unit unit(platform, driver, "RAZezi.ini");
  unit.Spectrum = std::make_unique<Scan>();
  unit.ScanBusy = false;
  if (wholeChain) MeasureWithTheWholeChain(unit);
  DoPaint(unit);
  DoScan(unit);  // the first trace, and whatever the font engine caches
  DoScan(unit);

  const long before = allocations.load();
  for (auto _ : state) {
    DoScan(unit);
    benchmark::DoNotOptimize(platform.qtSurface().image().constBits());
  }
  const long during = allocations.load() - before;
  if (unit.ScanBusy) {
    state.SkipWithError("the tick did not end normally");
  }
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(during), benchmark::Counter::kAvgIterations);
}

void CompleteScanTick(benchmark::State& state) { RunTicks(state, 0); }
void NoScanYetTick(benchmark::State& state) { RunTicks(state, 1); }
// Per complete scan: every 16th also processes the block and draws it.
void WholeChainTick(benchmark::State& state) { RunTicks(state, 0, true); }

BENCHMARK(CompleteScanTick);
BENCHMARK(NoScanYetTick);
BENCHMARK(WholeChainTick);

// The plot against wavelength that a tick in a measuring mode draws: the
// whole client area repainted, axes, labels and an absorbance trace with a
// gap. "allocs" counts the window's text drawing too.
void MeasuredPlotDrawing(benchmark::State& state) {
  BenchPlatform platform;
  BenchDriver driver(0);
  Unit unit(platform, driver, "RAZezi.ini");
  unit.cal.CalC3[1] = 350;
  unit.cal.CalC1[1] = 0.3f;
  ProcessedSpectrum spectrum;
  spectrum.mode = DisplayMode::Absorbance;
  for (int i = 0; i < PixelCount; ++i) {
    const auto p = static_cast<std::size_t>(i);
    spectrum.value[p] = 1.2 * std::exp(-std::pow((i - 700) / 60.0, 2)) + 0.01 * std::sin(i);
    if (i > 1200 && i < 1260) spectrum.flag[p] = PixelFlag::Saturated;
  }
  DrawMeasured(unit, spectrum);

  const long before = allocations.load();
  for (auto _ : state) {
    DrawMeasured(unit, spectrum);
    benchmark::DoNotOptimize(platform.qtSurface().image().constBits());
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations.load() - before),
                                                benchmark::Counter::kAvgIterations);
}

BENCHMARK(MeasuredPlotDrawing);

}  // namespace

int main(int argc, char** argv) {
  // Text metrics need a GUI application, not a screen.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
