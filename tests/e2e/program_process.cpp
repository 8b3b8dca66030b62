/*
 * Starts a program binary as a child process with posix_spawn, in its own folder, with an
 * environment derived from the test's own, stderr sent to a file and an optional file-size limit.
 * It also lets a test signal the child, read its call log and wait for a condition or for its end.
 * The constructor builds the environment with EnvironmentWith and turns strings into exec arrays
 * with Pointers. await uses exited, which sees the child's end without reaping it, so awaitEnd can
 * still collect the status. The destructor kills and reaps a child that awaitEnd has not
 * collected.
 */
#include "program_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "hang_guard.h"

extern char** environ;

namespace razezi::e2e {

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& set,
                                         const std::vector<std::string>& dropped) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool keep = true;
    for (const std::string& prefix : dropped) {
      if (entry.starts_with(prefix)) keep = false;
    }
    for (const std::string& variable : set) {
      // The prefix is the name with its '=', so "DISPLAY=:5" removes an inherited "DISPLAY=..."
      // before the new entry is appended at the end.
      if (entry.starts_with(variable.substr(0, variable.find('=') + 1))) keep = false;
    }
    if (keep) env.push_back(entry);
  }
  env.insert(env.end(), set.begin(), set.end());
  return env;
}

// The pointers point into the strings' own buffers, so `texts` must stay alive and unresized until
// exec has used them; the constructor keeps `env` and `arguments` alive past posix_spawn for this
// reason.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

ProgramProcess::ProgramProcess(const std::filesystem::path& folder, const ProgramOptions& options)
    : folder_(folder) {
  std::filesystem::create_directories(folder / "config");
  std::vector<std::string> set;
  std::vector<std::string> dropped = options.dropped;
  if (options.display.empty()) {
    set.push_back("QT_QPA_PLATFORM=offscreen");
    // Dropping every inherited "DISPLAY=" entry means the offscreen program cannot reach the
    // test's X server.
    dropped.push_back("DISPLAY=");
  } else {
    set.push_back("QT_QPA_PLATFORM=xcb");
    set.push_back("DISPLAY=" + options.display);
  }
  set.push_back("RAZEZI_SIM_LOG=" + callLog().string());
  set.push_back("XDG_CONFIG_HOME=" + (folder / "config").string());
  set.insert(set.end(), options.environment.begin(), options.environment.end());
  std::vector<std::string> env = EnvironmentWith(set, dropped);
  std::vector<char*> envp = Pointers(env);
  std::string program = options.program;
  std::vector<std::string> arguments = {program};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv = Pointers(arguments);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile().c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  // Only the signals in this set are reset, so an ignored SIGXFSZ in the test process would
  // otherwise carry over and let writes past the limit fail quietly instead of ending the program.
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  const int error =
      posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    pid_ = -1;
    ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(error);
    return;
  }
  // Set from here: the program writes nothing before its toolkit is up,
  // long after this.
  if (options.fileSizeLimit) {
    // The soft and hard limits are the same, so the program cannot raise its own soft limit again.
    const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
    if (::prlimit(pid_, RLIMIT_FSIZE, &limit, nullptr) != 0) {
      ADD_FAILURE() << "cannot limit the file size: " << std::strerror(errno);
    }
  }
}

ProgramProcess::~ProgramProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void ProgramProcess::signal(int number) const {
  if (pid_ > 0) ::kill(pid_, number);
}

std::vector<std::string> ProgramProcess::calls() const {
  std::vector<std::string> calls;
  for (const std::string& line : FileLines(callLog())) {
    // When a line has no " = ", find gives npos and the whole line is kept.
    calls.push_back(line.substr(0, line.find(" = ")));
  }
  return calls;
}

bool ProgramProcess::await(const std::function<bool()>& done,
                           std::chrono::milliseconds bound) const {
  const auto deadline = std::chrono::steady_clock::now() + test::HangGuard(bound);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    // Checking once more catches a log line written just before the program ended.
    if (exited()) return done();
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

std::optional<int> ProgramProcess::awaitEnd(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + test::HangGuard(bound);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // Clearing the pid stops the destructor from killing a pid that has already been reaped and
      // may be reused.
      pid_ = -1;
      return status;
    }
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

bool ProgramProcess::exited() const {
  siginfo_t info{};
  // With WNOHANG and no ended child, waitid returns 0 but leaves si_pid at zero, which is why
  // `info` starts zeroed.
  return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid != 0;
}

std::string FileContents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened leaves the stream failed, so the iterator equals end at once.
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> FileLines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace razezi::e2e
