#pragma once

// A program binary of the build run as a process of its own, on Qt's
// offscreen platform or on an X display, with the virtual instrument logging
// its driver calls; and the waits a test needs on it.
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace razezi::e2e {

using namespace std::chrono_literals;

// What a quiet machine needs at most; the waits stretch them (hang_guard.h).
inline constexpr std::chrono::milliseconds StartBound = 60s;
inline constexpr std::chrono::milliseconds EndBound = 30s;

// The test process's environment without the entries that start with one
// of `dropped`, and with every variable of `set` ("NAME=value") set anew.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& set,
                                         const std::vector<std::string>& dropped = {});

// Pointers to `texts`, then a null one, as exec takes them.
std::vector<char*> Pointers(std::vector<std::string>& texts);

struct ProgramOptions {
  std::string program;  // the binary's path
  // The X display to show on (":N"); empty for Qt's offscreen platform,
  // which leaves DISPLAY out.
  std::string display;
  // NAME=value, set anew over the test's environment.
  std::vector<std::string> environment;
  // Entries of the test's environment left out, by their start (e.g.
  // "RAZEZI_SIM_").
  std::vector<std::string> dropped;
  // Given to the binary after its name (to Wine: the Windows program).
  std::vector<std::string> arguments;
  // RLIMIT_FSIZE for the program (`ulimit -f`), with SIGXFSZ at its default
  // action, which ends the program unless it ignores the signal itself.
  std::optional<rlim_t> fileSizeLimit = {};
};

// The program started in `folder`, which is its current folder, where it
// writes its files: its settings in folder/config (made here), its driver
// calls logged to folder/calls.log, its stderr in folder/stderr.txt. A
// program that cannot be started is a test failure. Killed and reaped at
// the end if still running.
class ProgramProcess {
public:
  ProgramProcess(const std::filesystem::path& folder, const ProgramOptions& options);
  ~ProgramProcess();
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path callLog() const { return folder_ / "calls.log"; }
  std::filesystem::path stderrFile() const { return folder_ / "stderr.txt"; }
  bool started() const { return pid_ > 0; }
  void signal(int number) const;

  // The driver calls logged so far without their results:
  // "DriverReadScan(1) = 0" gives "DriverReadScan(1)".
  std::vector<std::string> calls() const;

  // True once `done` holds, false if the program ended first or `bound`
  // passed.
  bool await(const std::function<bool()>& done, std::chrono::milliseconds bound = StartBound) const;
  // The wait status once the program has ended within `bound`, or nothing.
  std::optional<int> awaitEnd(std::chrono::milliseconds bound = EndBound);

private:
  // Without reaping it, so that awaitEnd still sees its status.
  bool exited() const;

  std::filesystem::path folder_;
  pid_t pid_ = -1;
};

// The file's bytes; empty when it does not exist.
std::string FileContents(const std::filesystem::path& file);
// The file's lines without their line ends.
std::vector<std::string> FileLines(const std::filesystem::path& file);

}  // namespace razezi::e2e
