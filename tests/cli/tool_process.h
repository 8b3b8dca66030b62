#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// razezi-ep run as a process of its own. One implementation per system
// (tool_process_posix.cpp, tool_process_windows.cpp); what both share is in
// tool_process.cpp.
namespace razezi::test {

struct ToolOptions {
  std::vector<std::string> arguments;    // after the program's name, UTF-8
  std::vector<std::string> environment;  // NAME=value in UTF-8, added to a clean copy of ours
  // POSIX only: RLIMIT_FSIZE for the tool, with SIGXFSZ at its default
  // action, which ends the process unless the tool ignores the signal itself.
  std::optional<std::uint64_t> fileSizeLimit;
  // POSIX only: stderr on a pseudo-terminal instead of a file.
  bool stderrOnTerminal = false;
};

// The razezi-ep the build made.
std::filesystem::path BuiltTool();

// razezi-ep started in `dir` with stdout and stderr going to files there
// ("stdout.txt", "stderr.txt"). The environment is ours without RAZEZI_SIM_*,
// the settings folder's variable (SettingsFolderSetting) and the locale
// variables, so a test states every one the tool sees; LC_ALL is C unless
// the options say else. On Windows the tool has a hidden console of its own,
// which its stop requests come through. Killed at the end if still running.
class ToolProcess {
public:
  // `program`, Windows only: a copy of razezi-ep to run instead of the one
  // built, so that a test chooses what lies beside it.
  ToolProcess(const std::filesystem::path& dir, const ToolOptions& options,
              const std::filesystem::path& program = {});
  ~ToolProcess();
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  bool started() const { return process_ != 0; }
  // A request to stop, as from the keyboard: the signal `number` on POSIX;
  // on Windows SIGINT is Ctrl+C and SIGBREAK Ctrl+Break on the tool's console,
  // SIGTERM the closing of that console (CTRL_CLOSE_EVENT).
  void signal(int number) const;
  // Ends the process at once, without any exit processing of its own
  // (SIGKILL, TerminateProcess).
  void kill() const;
  // The wait status once the process has ended within `bound`, or nothing.
  std::optional<int> awaitEnd(std::chrono::milliseconds bound);
  // True while the process has not ended; does not reap it.
  bool running() const;

  // stdout and stderr as text: on Windows with the runtime's "\r\n" line
  // ends read back as "\n". stderr comes from the file or from the terminal.
  std::string out() const;
  std::string err();

private:
  void readTerminal();
  void closeConsole() const;

  std::filesystem::path dir_;
  std::intptr_t process_ = 0;    // the process id, or the process's HANDLE
  std::uint32_t processId_ = 0;  // Windows: the id its console is found by
  int terminal_ = -1;            // our end of the pseudo-terminal
  std::string terminalText_;
};

// The stop requests a test can send the tool on this system: SIGTERM and
// SIGINT on POSIX; on Windows Ctrl+C (SIGINT), the one event Wine's consoles
// pass on as well.
std::vector<int> StopSignalNumbers();
// The signal's name, "SIGINT", for a test's name.
std::string SignalName(int number);

// The environment entry that makes `folder` the tool's settings folder, whose
// "RaZezi/RAZezi.ini" it reads: XDG_CONFIG_HOME on POSIX, APPDATA on Windows.
std::string SettingsFolderSetting(const std::filesystem::path& folder);

// The virtual instrument's settings folder in the settings folder `folder`
// (SettingsFolderSetting): "RaZezi/virtual-instrument" on POSIX,
// "RaZezi\Virtual instrument" on Windows. razezi-ep on the virtual
// instrument keeps its settings file and its lock there.
std::filesystem::path VirtualInstrumentSettingsFolder(const std::filesystem::path& folder);

// What razezi-ep left once it ended.
struct Finished {
  int status = -1;  // exit status, -1 when it did not exit
  std::string out, err;
};

// Runs razezi-ep in `dir` to its end. One that does not end within `bound`
// is a test failure, and gives an empty Finished.
Finished RunToEnd(const std::filesystem::path& dir, const ToolOptions& options,
                  std::chrono::milliseconds bound, const std::filesystem::path& program = {});

// The whole of a file; empty when it does not exist.
std::string FileText(const std::filesystem::path& file);

// The program's exit status from a wait status, or -1 when it did not exit
// (POSIX: ended by a signal). On Windows the wait status is the exit code.
int ExitStatus(int waitStatus);

}  // namespace razezi::test
