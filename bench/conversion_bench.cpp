// Convert EP: the converter against the conversion that reads the record
// file once per line, and against the least any conversion has to do, as
// `dd` does it: read the record file in blocks of 4 MiB and write as many
// bytes as the table holds in blocks of 4 MiB.
//
// Two recordings of 20,000 episodes (164 MB of records, about 490 MB of
// text): whole counts as a 12-bit converter gives them (gamma-distributed,
// rounded, clipped to 0..4095), and random singles with fractions (uniform
// in 0..65535), which take the formatter's longest path. Goals:
// - whole counts at most 1.25 times the floor, random singles at most 2
//   times, on two threads;
// - from one thread to two at least 1.7 times faster on random singles;
// - at least 100 times faster than the line-by-line passes. Those take
//   minutes, so BM_ReferencePasses runs a few of the lines and its counter
//   "all_lines_s" extrapolates to all 2051 (every line costs the same: one
//   read of every record);
// - peak memory under 256 MiB at 100,000 episodes (820 MB of records, 2.5 GB
//   of text): `conversion_bench --peak-memory` converts such a recording and
//   prints the process's peak resident size, as /usr/bin/time -v would.
// Each runs five times, in random order among the others, and the summary
// after the table puts the medians side by side, and beside them
// the processor time of every thread (counter cpu_s): on a machine others
// load, half the two threads' processor time is the least time two cores
// could take, and tells what the clock cannot. Files go to
// $TMPDIR (or /tmp), and stay in the page cache: the figures are those of
// the work around the disk, not of the disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_recording.h"
#include "calibration/calibration_store.h"
#include "calibration/number_text.h"
#include "conversion_fixtures.h"
#include "datafiles/episodic_converter.h"
#include "datafiles/episodic_format.h"
#include "datafiles/record_reader.h"
#include "platform/output_file.h"
#include "platform/utf8_path.h"

namespace {

using namespace razezi;
namespace fs = std::filesystem;

const fs::path& Folder() {
  static const fs::path folder = bench::MakeBenchFolder("razezi-conversion-bench");
  return folder;
}

constexpr std::size_t RecordSize = episodic::RecordBytes;

// What the recordings hold, and how they are named in the benchmarks.
enum class Kind { WholeCounts, RandomSingles };
constexpr int kWholeCounts = static_cast<int>(Kind::WholeCounts);
constexpr int kRandomSingles = static_cast<int>(Kind::RandomSingles);
constexpr const char* kKindNames[] = {"whole_counts", "random_singles"};
constexpr int kEpisodes = 20000;

void WriteRecording(const std::string& path, Kind kind, int episodes) {
  std::mt19937 random(2051);
  std::gamma_distribution<float> counts(2.0F, 300.0F);
  std::uniform_real_distribution<float> singles(0.0F, 65535.0F);
  bench::WriteRecording(path, episodes, [&](Scan& record) {
    for (int i = 0; i < PixelCount; ++i) {
      record[i] = kind == Kind::WholeCounts ? std::min(std::round(counts(random)), 4095.0F)
                                            : singles(random);
    }
  });
}

const std::string& Recording(Kind kind, int episodes) {
  static std::map<std::pair<Kind, int>, std::string> made;
  auto [at, fresh] = made.try_emplace({kind, episodes});
  if (fresh) {
    at->second = (Folder() / PathFromUtf8(std::string(kKindNames[static_cast<int>(kind)]) +
                                          std::to_string(episodes) + ".EP1"))
                     .string();
    WriteRecording(at->second, kind, episodes);
  }
  return at->second;
}

class CountingSink final : public episodic::TextSink {
public:
  void write(const char*, std::size_t size) override { bytes += size; }
  std::uint64_t bytes = 0;
};

// The converter's whole job: the file in, the table out to a file.
void Convert(const std::string& recording, const std::string& table, unsigned threads) {
  const RecordReader records = RecordReader::Open(recording);
  const episodic::Selection selection = episodic::SelectRecords(records.records(), 0, 1 << 30);
  const episodic::EpisodicTextLayout layout(test::DefaultCoefficients(), selection.wavelengths,
                                            '.');
  OutputFile out = OutputFile::Create(table);
  episodic::FileSink sink(out);
  episodic::ConvertRecords(records, selection, layout, sink, {.threads = threads});
  out.close();
}

std::uint64_t TableBytes(const std::string& recording) {
  static std::map<std::string, std::uint64_t> sizes;
  auto [at, fresh] = sizes.try_emplace(recording);
  if (fresh) {
    const RecordReader records = RecordReader::Open(recording);
    const episodic::Selection selection = episodic::SelectRecords(records.records(), 0, 1 << 30);
    CountingSink sink;
    episodic::ConvertRecords(records, selection,
                             episodic::EpisodicTextLayout(test::DefaultCoefficients(), true, '.'),
                             sink);
    at->second = sink.bytes;
  }
  return at->second;
}

double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_Converter(benchmark::State& state) {
  const std::string& recording = Recording(static_cast<Kind>(state.range(0)), kEpisodes);
  const std::string table = recording + "x";
  const double cpuBefore = ProcessCpuSeconds();
  for (auto _ : state) Convert(recording, table, static_cast<unsigned>(state.range(1)));
  // The processor time of every thread: on a machine others share, a figure
  // that their load inflates far less than the time on the clock.
  state.counters["cpu_s"] =
      (ProcessCpuSeconds() - cpuBefore) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(TableBytes(recording)));
  fs::remove(PathFromUtf8(table));
}

// The conversion as the record file's layout first suggests it: for every
// line, read the records from the first, one at a time, and write the line.
void ReferencePasses(const std::string& recording, const std::string& table, int lines) {
  const int fd = ::open(recording.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + recording);
  const Calibration cal = test::DefaultCoefficients();
  OutputFile out = OutputFile::Create(table);
  std::vector<std::byte> bytes(RecordSize);
  Scan record{};
  std::string line;
  for (int i = 0; i < lines; ++i) {
    ::lseek(fd, 0, SEEK_SET);
    line.clear();
    for (std::int64_t k = 0; ::read(fd, bytes.data(), RecordSize) == RecordSize; ++k) {
      episodic::DecodeRecord(bytes.data(), record);
      if (k == 0) line += WavelengthText(cal, i, 1);
      line += ScientificText(record[i], '.');
    }
    line += " \r\n";
    out.writeAll(line.data(), line.size());
  }
  out.close();
  ::close(fd);
}

void BM_ReferencePasses(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(1));
  const std::string& recording = Recording(static_cast<Kind>(state.range(0)), kEpisodes);
  const std::string table = recording + "r";
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) ReferencePasses(recording, table, lines);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  state.counters["lines"] = lines;
  state.counters["all_lines_s"] =
      took.count() / static_cast<double>(state.iterations()) * PixelCount / lines;
  fs::remove(PathFromUtf8(table));
}

// The floor, as `dd bs=4M` measures it: the record file read once in blocks
// of 4 MiB, and as many bytes as the table holds written in blocks of 4 MiB.
void BM_Floor(benchmark::State& state) {
  const std::string& recording = Recording(static_cast<Kind>(state.range(0)), kEpisodes);
  const std::uint64_t tableBytes = TableBytes(recording);
  const std::string table = recording + "w";
  std::vector<char> block(std::size_t{4} << 20);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = "  8.120E+002"[i % 12];
  const double cpuBefore = ProcessCpuSeconds();
  for (auto _ : state) {
    const int in = ::open(recording.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw std::runtime_error("cannot open " + recording);
    while (::read(in, block.data(), block.size()) > 0) {
    }
    ::close(in);
    const int out = ::open(table.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) throw std::runtime_error("cannot create " + table);
    for (std::uint64_t left = tableBytes; left > 0;) {
      const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
      const ssize_t written = ::write(out, block.data(), size);
      if (written <= 0) throw std::runtime_error("cannot write " + table);
      left -= static_cast<std::uint64_t>(written);
    }
    ::close(out);
  }
  state.counters["cpu_s"] =
      (ProcessCpuSeconds() - cpuBefore) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(tableBytes));
  fs::remove(PathFromUtf8(table));
}

BENCHMARK(BM_Converter)
    ->ArgNames({"kind", "threads"})
    ->Args({kWholeCounts, 1})
    ->Args({kWholeCounts, 2})
    ->Args({kRandomSingles, 1})
    ->Args({kRandomSingles, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Floor)
    ->ArgName("kind")
    ->Arg(kWholeCounts)
    ->Arg(kRandomSingles)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReferencePasses)
    ->ArgNames({"kind", "lines"})
    ->Args({kRandomSingles, 11})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(1);

// Keeps the real time per iteration of every run, in seconds, by name.
class Collector final : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // With repetitions, the median stands for the benchmark.
      std::string name = run.benchmark_name();
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name != "median") continue;
        name = run.run_name.str();
      }
      const double seconds =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const auto lines = run.counters.find("lines");
      const double scale = lines == run.counters.end() ? 1.0 : PixelCount / lines->second.value;
      times[name] = seconds * scale;
      const auto cpu = run.counters.find("cpu_s");
      if (cpu != run.counters.end()) cpuSeconds[name] = cpu->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
  std::map<std::string, double> cpuSeconds;  // of every thread
};

void PrintSummary(const Collector& collector) {
  // The first run whose name starts so.
  auto in = [](const std::map<std::string, double>& figures, const std::string& prefix) {
    const auto found = figures.lower_bound(prefix);
    return found == figures.end() || !found->first.starts_with(prefix) ? NAN : found->second;
  };
  // The converter on two threads and on one, and the floor, for recording `k`.
  struct Figures {
    double two, one, floor;
  };
  auto figures = [&](const std::map<std::string, double>& of, const std::string& k) {
    return Figures{in(of, "BM_Converter/kind:" + k + "/threads:2/"),
                   in(of, "BM_Converter/kind:" + k + "/threads:1/"),
                   in(of, "BM_Floor/kind:" + k + "/")};
  };
  std::printf(
      "\nSummary (seconds per conversion of %d episodes; reference passes extrapolated "
      "to all lines)\n",
      kEpisodes);
  for (const int kind : {kWholeCounts, kRandomSingles}) {
    const std::string k = std::to_string(kind);
    const auto [two, one, floor] = figures(collector.times, k);
    const double reference = in(collector.times, "BM_ReferencePasses/kind:" + k + "/");
    std::printf(
        "%-14s: two threads %.3f s, one thread %.3f s (%.2fx), floor %.3f s\n"
        "                converter / floor = %.2f (one thread %.2f)",
        kKindNames[kind], two, one, one / two, floor, two / floor, one / floor);
    if (!std::isnan(reference)) std::printf(", reference / converter = %.0f", reference / two);
    // The processor time of every thread, which others' load inflates far
    // less than the clock: two cores cannot do the work of the two threads
    // in less than half of it.
    const Figures cpu = figures(collector.cpuSeconds, k);
    std::printf(
        "\n                processor time: two threads %.3f s, one thread %.3f s, floor %.3f s;"
        "\n                on two cores at best %.2f times the floor, %.2fx from one thread\n",
        cpu.two, cpu.one, cpu.floor, cpu.two / 2 / cpu.floor, cpu.one / (cpu.two / 2));
  }
}

// Converts a recording of `episodes` and reports the peak resident size.
int PeakMemory(int episodes) {
  const std::string& recording = Recording(Kind::RandomSingles, episodes);
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  Convert(recording, recording + "x", 0);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  std::printf(
      "%d episodes (%.0f MB of records, %.0f MB of text) in %.2f s; peak resident size %.1f MiB "
      "(%.1f MiB before the conversion)\n",
      episodes, fs::file_size(PathFromUtf8(recording)) / 1e6,
      fs::file_size(PathFromUtf8(recording + "x")) / 1e6, took.count(), after.ru_maxrss / 1024.0,
      before.ru_maxrss / 1024.0);
  return after.ru_maxrss < 256 * 1024 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  if (argc > 1 && std::strcmp(argv[1], "--peak-memory") == 0) {
    status = PeakMemory(argc > 2 ? std::atoi(argv[2]) : 100000);
  } else {
    // Five runs of each, in random order: a shared machine's speed drifts
    // within seconds, and runs side by side see the same drift. Flags given
    // on the command line come after these and win.
    std::vector<char*> args{argv[0]};
    for (const char* flag :
         {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
          "--benchmark_report_aggregates_only=true"}) {
      args.push_back(const_cast<char*>(flag));
    }
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    PrintSummary(collector);
  }
  fs::remove_all(Folder());
  return status;
}
