/*
 * Starts the built tool as a child process on POSIX with its standard output, and standard error,
 * redirected into files in a test folder, then lets a test signal, kill, wait for and read it. The
 * constructor prepares every argument and environment array before fork, so the child only
 * redirects, sets limits and calls execve. The parent keeps the pid in process_ and, when standard
 * error goes to a pseudo-terminal, its master end in terminal_. awaitEnd and err drain that
 * terminal into terminalText_. Once awaitEnd reaps the child, process_ is 0 and the destructor
 * neither kills nor waits.
 */
#include "tool_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/utf8_path.h"

extern char** environ;

namespace razezi::test {
namespace {

// True for entries the child gets from the test instead: simulation variables, the settings folder
// and any locale setting, which LC_ALL=C replaces.
bool Overridden(const std::string& entry) {
  for (const char* prefix : {"RAZEZI_SIM_", "XDG_CONFIG_HOME=", "LC_", "LANG=", "LANGUAGE="}) {
    if (entry.starts_with(prefix)) return true;
  }
  return false;
}

[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

pid_t Pid(std::intptr_t process) { return static_cast<pid_t>(process); }

}  // namespace

std::filesystem::path BuiltTool() { return PathFromUtf8(RAZEZI_EP); }

ToolProcess::ToolProcess(const std::filesystem::path& dir, const ToolOptions& options,
                         const std::filesystem::path& copy)
    : dir_(dir) {
  if (!copy.empty()) throw std::invalid_argument("another program is Windows only");
  // Everything the child needs is made here: between fork and exec it may
  // only make system calls.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!Overridden(*e)) env.emplace_back(*e);
  }
  // A fixed locale keeps the tool's text independent of the runner's. The test's own entries are
  // appended after it.
  env.emplace_back("LC_ALL=C");
  for (const std::string& entry : options.environment) env.push_back(entry);
  std::vector<char*> envp;
  // envp and argv point into env and args, so those vectors must not change size before execve.
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  std::string program = RAZEZI_EP;
  std::vector<std::string> args = options.arguments;
  std::vector<char*> argv{program.data()};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const std::string folder = dir.string();
  const std::string outPath = (dir / "stdout.txt").string();
  const std::string errPath = (dir / "stderr.txt").string();

  int terminalChild = -1;
  if (options.stderrOnTerminal) {
    // The child writes to the slave end; the parent closes its copy of it after fork and reads the
    // master.
    if (::openpty(&terminal_, &terminalChild, nullptr, nullptr, nullptr) != 0) Fail("openpty");
  }
  rlimit limit{};
  if (options.fileSizeLimit) {
    const auto bytes = static_cast<rlim_t>(*options.fileSizeLimit);
    limit = {bytes, bytes};
  }

  const pid_t pid = ::fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    // 126 marks a failure to set up the child, 127 a failed execve, as a shell reports them.
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = terminalChild >= 0
                        ? terminalChild
                        : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) {
      ::_exit(126);
    }
    if (options.fileSizeLimit) {
      // The default action, whatever the test runner set: the tool must keep
      // itself alive past the limit.
      ::signal(SIGXFSZ, SIG_DFL);
      // Soft and hard limits are both the stated byte count, and they apply only to the child.
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  process_ = pid;
  if (terminalChild >= 0) ::close(terminalChild);
}

ToolProcess::~ToolProcess() {
  if (process_ > 0) {
    // SIGKILL then a blocking waitpid, so no child outlives the object unreaped.
    kill();
    ::waitpid(Pid(process_), nullptr, 0);
  }
  if (terminal_ >= 0) ::close(terminal_);
}

void ToolProcess::signal(int number) const {
  if (process_ > 0) ::kill(Pid(process_), number);
}

void ToolProcess::kill() const { signal(SIGKILL); }

std::optional<int> ToolProcess::awaitEnd(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  // Checks every 5 ms and drains the terminal each time, so the tool is never stalled. The
  // terminal is drained once more after the exit to catch the last output. The raw wait status is
  // returned, which ExitStatus decodes.
  while (process_ > 0) {
    readTerminal();
    int status = 0;
    const pid_t ended = ::waitpid(Pid(process_), &status, WNOHANG);
    if (ended == Pid(process_)) {
      process_ = 0;
      readTerminal();
      return status;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

bool ToolProcess::running() const {
  if (process_ <= 0) return false;
  siginfo_t info{};
  // WNOWAIT leaves the child reapable for awaitEnd. si_pid stays 0 while it has not exited.
  return ::waitid(P_PID, static_cast<id_t>(process_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

std::string ToolProcess::out() const { return FileText(dir_ / "stdout.txt"); }

std::string ToolProcess::err() {
  if (terminal_ < 0) return FileText(dir_ / "stderr.txt");
  readTerminal();
  return terminalText_;
}

void ToolProcess::readTerminal() {
  if (terminal_ < 0) return;
  // Read as it comes, so that the tool never blocks on a full terminal.
  pollfd ready{terminal_, POLLIN, 0};
  // A zero timeout never blocks. The loop ends when nothing is ready, or when read returns 0 or
  // fails.
  while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0) {
    char bytes[4096];
    const ssize_t got = ::read(terminal_, bytes, sizeof bytes);
    if (got <= 0) return;
    terminalText_.append(bytes, static_cast<std::size_t>(got));
  }
}

std::vector<int> StopSignalNumbers() { return {SIGTERM, SIGINT}; }

std::filesystem::path VirtualInstrumentSettingsFolder(const std::filesystem::path& folder) {
  return folder / "RaZezi" / "virtual-instrument";
}

std::string SettingsFolderSetting(const std::filesystem::path& folder) {
  return "XDG_CONFIG_HOME=" + Utf8FromPath(folder);
}

// For example, exit(3) gives 3, while an end by a signal such as SIGKILL gives -1.
int ExitStatus(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1; }

}  // namespace razezi::test
