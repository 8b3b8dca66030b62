// Convert EP: the converter against the conversion that reads the record
// file once per line, and against the least any conversion has to do: read
// the record file once and write a table of the same size.
//
// Goals, on recordings of 1,000 and 10,000 episodes (8.2 MB and 82 MB of
// records, 25 MB and 246 MB of text):
// - at 10,000 episodes at least 100 times faster than the line-by-line
//   passes. Those take minutes there, so BM_ReferencePasses/10000 runs a
//   hundredth of the lines and its counter "all_lines_s" extrapolates to all
//   2051 (every line costs the same: one read of every record);
// - at most 2 times the time of BM_ReadAndWrite, 1.5 times with two cores;
// - peak memory under 256 MiB at 100,000 episodes (820 MB of records, 2.5 GB
//   of text): `conversion_bench --peak-memory` converts such a recording and
//   prints the process's peak resident size, as /usr/bin/time -v would.
// The summary after the table puts the figures side by side. Files go to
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

#include "calibration/calibration_store.h"
#include "calibration/number_text.h"
#include "conversion_fixtures.h"
#include "datafiles/episodic_converter.h"
#include "datafiles/episodic_format.h"
#include "datafiles/output_file.h"
#include "datafiles/record_reader.h"

namespace {

using namespace razezi;
namespace fs = std::filesystem;

constexpr std::size_t RecordSize = episodic::RecordBytes;

const fs::path& Folder() {
  static const fs::path folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    fs::path path = fs::path(tmp != nullptr ? tmp : "/tmp") /
                    ("razezi-conversion-bench-" + std::to_string(::getpid()));
    fs::create_directories(path);
    return path;
  }();
  return folder;
}

// A recording as the instrument gives it: a lamp spectrum of a few peaks
// over a dark level, noisy, averaged to fractions of a count.
void WriteRecording(const std::string& path, int episodes) {
  OutputFile file = OutputFile::Create(path);
  std::mt19937 random(2051);
  std::normal_distribution<float> noise(0.0F, 12.0F);
  Scan base{};
  for (int i = 0; i < PixelCount; ++i) {
    const double peaks = 3000.0 * std::exp(-std::pow((i - 700) / 40.0, 2)) +
                         1200.0 * std::exp(-std::pow((i - 1450) / 25.0, 2));
    base[i] = static_cast<float>(200.0 + peaks);
  }
  std::vector<std::byte> bytes(RecordSize);
  Scan record{};
  for (int e = 0; e < episodes; ++e) {
    for (int i = 0; i < PixelCount; ++i) {
      record[i] = std::round((base[i] + noise(random)) * 8.0F) / 8.0F;
    }
    if (e == 0) {
      episodic::FillHeader(record, {.episodeTotal = static_cast<std::uint32_t>(episodes),
                                    .delayMs = 100,
                                    .seriesStart = 45292.5,
                                    .c1 = 0.34536F,
                                    .c2 = 0.000032F,
                                    .c3 = 337.6F});
    } else {
      record[0] = static_cast<float>(e * 100);
    }
    episodic::EncodeRecord(record, bytes.data());
    file.writeAll(bytes.data(), bytes.size());
  }
  file.close();
}

const std::string& Recording(int episodes) {
  static std::map<int, std::string> made;
  auto [at, fresh] = made.try_emplace(episodes);
  if (fresh) {
    at->second = (Folder() / ("run" + std::to_string(episodes) + ".EP1")).string();
    WriteRecording(at->second, episodes);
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

std::uint64_t TableBytes(int episodes) {
  static std::map<int, std::uint64_t> sizes;
  auto [at, fresh] = sizes.try_emplace(episodes);
  if (fresh) {
    const RecordReader records = RecordReader::Open(Recording(episodes));
    const episodic::Selection selection = episodic::SelectRecords(records.records(), 0, 1 << 30);
    CountingSink sink;
    episodic::ConvertRecords(records, selection,
                             episodic::EpisodicTextLayout(test::DefaultCoefficients(), true, '.'),
                             sink);
    at->second = sink.bytes;
  }
  return at->second;
}

void BM_Converter(benchmark::State& state) {
  const int episodes = static_cast<int>(state.range(0));
  const std::string& recording = Recording(episodes);
  const std::string table = recording + "x";
  for (auto _ : state) Convert(recording, table, static_cast<unsigned>(state.range(1)));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(TableBytes(episodes)));
  fs::remove(table);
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
  const int episodes = static_cast<int>(state.range(0));
  const int lines = static_cast<int>(state.range(1));
  const std::string& recording = Recording(episodes);
  const std::string table = recording + "r";
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) ReferencePasses(recording, table, lines);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  state.counters["lines"] = lines;
  state.counters["all_lines_s"] =
      took.count() / static_cast<double>(state.iterations()) * PixelCount / lines;
  fs::remove(table);
}

// The floor: the record file read once, and as many bytes of text written as
// the table holds.
void BM_ReadAndWrite(benchmark::State& state) {
  const int episodes = static_cast<int>(state.range(0));
  const std::string& recording = Recording(episodes);
  const std::uint64_t tableBytes = TableBytes(episodes);
  const std::string table = recording + "w";
  std::vector<char> text(std::size_t{1} << 20);
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = "  8.120E+002"[i % 12];
  std::vector<std::byte> buffer(std::size_t{4} << 20);
  for (auto _ : state) {
    const RecordReader records = RecordReader::Open(recording);
    const std::uint64_t perRead = buffer.size() / RecordSize;
    for (std::uint64_t r = 0; r < records.records(); r += perRead) {
      records.read(r, std::min(perRead, records.records() - r), buffer.data());
    }
    OutputFile out = OutputFile::Create(table);
    for (std::uint64_t left = tableBytes; left > 0;) {
      const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(left, text.size()));
      out.writeAll(text.data(), size);
      left -= size;
    }
    out.close();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(tableBytes));
  fs::remove(table);
}

BENCHMARK(BM_Converter)
    ->ArgNames({"episodes", "threads"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReadAndWrite)
    ->ArgName("episodes")
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReferencePasses)
    ->ArgNames({"episodes", "lines"})
    ->Args({1000, PixelCount})
    ->Args({10000, 21})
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
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

void PrintSummary(const std::map<std::string, double>& times) {
  // The first run whose name starts so.
  auto at = [&](const std::string& prefix) {
    const auto found = times.lower_bound(prefix);
    return found == times.end() || !found->first.starts_with(prefix) ? NAN : found->second;
  };
  std::printf("\nSummary (seconds per conversion; reference passes extrapolated to all lines)\n");
  for (const int episodes : {1000, 10000}) {
    const std::string e = std::to_string(episodes);
    const double both = at("BM_Converter/episodes:" + e + "/threads:0/");
    const double one = at("BM_Converter/episodes:" + e + "/threads:1/");
    const double floor = at("BM_ReadAndWrite/episodes:" + e + "/");
    const double reference = at("BM_ReferencePasses/episodes:" + e + "/");
    std::printf(
        "%6d episodes: converter %.3f s (one thread %.3f s), read+write %.3f s, "
        "reference %.1f s\n"
        "                converter / read+write = %.2f (one thread %.2f), "
        "reference / converter = %.0f\n",
        episodes, both, one, floor, reference, both / floor, one / floor, reference / both);
  }
}

// Converts a recording of `episodes` and reports the peak resident size.
int PeakMemory(int episodes) {
  const std::string& recording = Recording(episodes);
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
      episodes, fs::file_size(recording) / 1e6, fs::file_size(recording + "x") / 1e6, took.count(),
      after.ru_maxrss / 1024.0, before.ru_maxrss / 1024.0);
  return after.ru_maxrss < 256 * 1024 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  if (argc > 1 && std::strcmp(argv[1], "--peak-memory") == 0) {
    status = PeakMemory(argc > 2 ? std::atoi(argv[2]) : 100000);
  } else {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    PrintSummary(collector.times);
  }
  fs::remove_all(Folder());
  return status;
}
