// The recorder's cost per record as the scan tick pays it with the graph
// suppressed: the copy of the scan, the clock reading, one write of 8204
// bytes to a real file in /tmp, the counter drawn (on the headless tool's
// surface, which draws nothing).
//
// Goal: the 99th percentile of a record at most 20 microseconds, so that a
// record never holds the tick up near the 4 ms polling period. Each record is
// timed on its own; the counters median_us and p99_us are taken from those
// times, not from Google Benchmark's mean.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/headless_platform.h"
#include "core/unit.h"
#include "datafiles/episodic_capture.h"
#include "datafiles/episodic_format.h"
#include "platform/utf8_path.h"

namespace {

using namespace razezi;
using Clock = std::chrono::steady_clock;

// Restarting the series now and then keeps the file at a few megabytes.
constexpr int RecordsPerSeries = 4096;

// The recorder never calls the driver.
class NoDriver final : public Driver {
public:
  std::int32_t DriverOpen() override { return 0; }
  std::int32_t DriverReadScan(std::int32_t, const float**) override { return 1; }
  std::int32_t DriverSetScanTime(std::int32_t) override { return 0; }
  std::int32_t DriverClose() override { return 0; }
  std::int32_t DriverConfigure(std::int32_t, std::int32_t, std::int32_t) override { return 0; }
  std::int32_t DriverSetMode(std::int32_t) override { return 0; }
};

void StartSeries(Unit& unit, const std::string& path) {
  CreateSeriesFiles(unit, path, IfExists::Replace);
  BeginRecording(unit);
  unit.GraphSuppressed = true;
}

double Percentile(std::vector<double>& sorted, double fraction) {
  const auto index = static_cast<std::size_t>(std::ceil(fraction * sorted.size())) - 1;
  return sorted[std::min(index, sorted.size() - 1)];
}

// Times `record` once per iteration on a continuous series in /tmp.
template <typename Record>
void TimeEachRecord(benchmark::State& state, Record record) {
  std::string folder = "/tmp/razezi-bench-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("cannot make a folder in /tmp");
    return;
  }
  const std::string path = folder + "/bench.EP";
  {
    cli::HeadlessPlatform platform;
    NoDriver driver;
    Unit unit(platform, driver, PathFromUtf8(folder + "/RAZezi.ini"));
    unit.Spectrum = std::make_unique<Scan>();
    for (int i = 0; i < PixelCount; ++i) (*unit.Spectrum)[i] = 300.0F + static_cast<float>(i % 97);
    unit.StopEvent = platform.createEvent();
    unit.EpisodeTotal = episodic::ContinuousEpisodes;
    StartSeries(unit, path);

    std::vector<double> micros;
    micros.reserve(1 << 20);
    int inSeries = 0;
    for (auto _ : state) {
      if (inSeries == RecordsPerSeries) {
        state.PauseTiming();
        StartSeries(unit, path);
        inSeries = 0;
        state.ResumeTiming();
      }
      const auto start = Clock::now();
      record(unit);
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      ++inSeries;
    }
    if (unit.EpisodeFiles[1].records() == 0 || unit.EpisodesLeft[1] <= 0) {
      state.SkipWithError("a record was not written");
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = Percentile(micros, 0.5);
    state.counters["p99_us"] = Percentile(micros, 0.99);
    state.counters["max_us"] = micros.back();
  }
  std::error_code ignored;
  std::filesystem::remove_all(PathFromUtf8(folder), ignored);
}

// What the goal is about.
void RecordEpisodePerRecord(benchmark::State& state) {
  TimeEachRecord(state, [](Unit& unit) { RecordEpisode(unit, 1); });
}

// The one write of the record alone, for comparison: the part of the cost
// that belongs to the system, not to the recorder.
void RecordWriteAlone(benchmark::State& state) {
  TimeEachRecord(state, [](Unit& unit) {
    if (unit.EpisodeFiles[1].append(unit.EpisodeRecord) != 0) throw std::runtime_error("write");
  });
}

BENCHMARK(RecordEpisodePerRecord)->UseRealTime();
BENCHMARK(RecordWriteAlone)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
