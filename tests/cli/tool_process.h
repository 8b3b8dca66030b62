#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace razezi::test {

struct ToolOptions {
  std::vector<std::string> arguments;    // after the program's name
  std::vector<std::string> environment;  // NAME=value, added to a clean copy of ours
  // RLIMIT_FSIZE for the tool, with SIGXFSZ at its default action, which
  // ends the process unless the tool ignores the signal itself.
  std::optional<rlim_t> fileSizeLimit;
  // stderr on a pseudo-terminal instead of a file.
  bool stderrOnTerminal = false;
};

// razezi-ep as a process of its own, started in `dir` with stdout and stderr
// going to files there ("stdout.txt", "stderr.txt"). The environment is ours
// without RAZEZI_SIM_*, XDG_CONFIG_HOME and the locale variables, so a test
// states every one the tool sees; LC_ALL is C unless the options say else.
// Killed and reaped at the end if still running.
class ToolProcess {
public:
  ToolProcess(const std::filesystem::path& dir, const ToolOptions& options);
  ~ToolProcess();
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }
  void signal(int number) const;
  // The wait status once the process has ended within `bound`, or nothing.
  std::optional<int> awaitEnd(std::chrono::milliseconds bound);
  // True while the process has not ended; does not reap it.
  bool running() const;

  std::string out() const;
  // stderr as written, from the file or from the terminal.
  std::string err();

private:
  void readTerminal();

  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int terminal_ = -1;  // our end of the pseudo-terminal
  std::string terminalText_;
};

// What razezi-ep left once it ended.
struct Finished {
  int status = -1;  // exit status, -1 when it did not exit
  std::string out, err;
};

// Runs razezi-ep in `dir` to its end. One that does not end within `bound`
// is a test failure, and gives an empty Finished.
Finished RunToEnd(const std::filesystem::path& dir, const ToolOptions& options,
                  std::chrono::milliseconds bound);

// The whole of a file; empty when it does not exist.
std::string FileText(const std::filesystem::path& file);

// The program's exit status from a wait status, or -1 when it did not exit.
int ExitStatus(int waitStatus);

}  // namespace razezi::test
