// razezi-ep process of a recording to absorbance against razezi-ep convert
// --csv of the same recording, both as the user runs them: a process of
// their own, so that each run's peak resident size is its own (wait4's
// rusage, as /usr/bin/time -v reads it). The recording has 20,000 episodes
// (164 MB of records) of a sample seen through a smooth absorber, with a
// 12-bit converter's whole counts and their noise; the dark and the
// reference are recordings of one scan each, all three without a
// description, so that they serve each other.
// Goals: process at most 1.5 times the time of convert --csv, and a peak
// resident size within 10 % of it.
// Each runs five times, alternating in random order, and the summary puts
// the medians side by side. Files go to $TMPDIR (or /tmp) and stay in the
// page cache.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_recording.h"
#include "datafiles/episodic_format.h"
#include "platform/output_file.h"
#include "platform/utf8_path.h"

extern char** environ;

namespace {

using namespace razezi;
namespace fs = std::filesystem;

constexpr int kEpisodes = 20000;

const fs::path& Folder() {
  static const fs::path folder = bench::MakeBenchFolder("razezi-kinetics-bench");
  return folder;
}

std::string InFolder(const std::string& name) {
  return Utf8FromPath(Folder() / PathFromUtf8(name));
}

// A recording of `episodes` scans: the dark's 100 counts, plus `light`
// counts at full transmittance times the sample's transmittance at the
// pixel, plus noise, rounded and clipped as the converter does.
void WriteRecording(const std::string& path, int episodes, float light, bool absorbs) {
  std::mt19937 random(2051);
  std::normal_distribution<float> noise(0.0F, 15.0F);
  bench::WriteRecording(path, episodes, [&](Scan& record) {
    for (int p = 0; p < PixelCount; ++p) {
      const float transmittance =
          absorbs ? 0.2F + 0.7F * (0.5F + 0.5F * std::sin(static_cast<float>(p) / 150.0F)) : 1;
      record[p] = std::clamp(std::round(100 + light * transmittance + noise(random)), 0.0F,
                             FullScaleCounts);
    }
  });
}

struct Files {
  std::string sample, dark, reference;
};

const Files& Recordings() {
  static const Files files = [] {
    Files made{InFolder("sample.EP1"), InFolder("dark.EP1"), InFolder("reference.EP1")};
    WriteRecording(made.sample, kEpisodes, 3000, true);
    WriteRecording(made.dark, 2, 0, false);
    WriteRecording(made.reference, 2, 3000, false);
    return made;
  }();
  return files;
}

struct Finished {
  double seconds = 0;
  double peakMiB = 0;
  bool succeeded = false;
};

// razezi-ep with `arguments`, its output to files of the folder.
Finished RunTool(const std::vector<std::string>& arguments) {
  std::vector<std::string> words{RAZEZI_EP};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string out = InFolder("stdout.txt"), err = InFolder("stderr.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Finished finished;
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, RAZEZI_EP, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return finished;
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) return finished;
  finished.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  finished.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  finished.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return finished;
}

void Measure(benchmark::State& state, const std::vector<std::string>& arguments) {
  double peak = 0;
  for (auto _ : state) {
    const Finished run = RunTool(arguments);
    if (!run.succeeded) {
      state.SkipWithError("razezi-ep failed: see stderr.txt in the bench's folder");
      break;
    }
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.peakMiB);
  }
  state.counters["peak_MiB"] = peak;
}

void BM_ProcessToAbsorbance(benchmark::State& state) {
  const Files& files = Recordings();
  Measure(state, {"process", "--dark", files.dark, "--reference", files.reference, files.sample,
                  InFolder("absorbance.csv")});
}
BENCHMARK(BM_ProcessToAbsorbance)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_ConvertCsv(benchmark::State& state) {
  Measure(state, {"convert", "--csv", Recordings().sample});
}
BENCHMARK(BM_ConvertCsv)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The median time and peak of every benchmark, by name.
class Collector final : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      const std::string name = run.run_name.function_name;
      seconds[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const auto peak = run.counters.find("peak_MiB");
      if (peak != run.counters.end()) peakMiB[name] = peak->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds, peakMiB;
};

}  // namespace

int main(int argc, char** argv) {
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
  const auto figure = [](const std::map<std::string, double>& of, const char* name) {
    const auto found = of.find(name);
    return found == of.end() ? NAN : found->second;
  };
  const double processSeconds = figure(collector.seconds, "BM_ProcessToAbsorbance");
  const double convertSeconds = figure(collector.seconds, "BM_ConvertCsv");
  const double processPeak = figure(collector.peakMiB, "BM_ProcessToAbsorbance");
  const double convertPeak = figure(collector.peakMiB, "BM_ConvertCsv");
  std::printf(
      "\nSummary, medians for %d episodes: process %.2f s, %.1f MiB; convert --csv %.2f s, %.1f "
      "MiB\nprocess / convert: time %.2f (goal at most 1.5), peak memory %.3f (goal within 10 "
      "%%)\n",
      kEpisodes, processSeconds, processPeak, convertSeconds, convertPeak,
      processSeconds / convertSeconds, processPeak / convertPeak);
  fs::remove_all(Folder());
  return 0;
}
