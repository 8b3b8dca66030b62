// The program as a user runs it: the real binary on the virtual instrument,
// without a screen, ended by the signals that end a desktop session.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Generous bounds for a loaded machine and a sanitizer build; a run that
// works takes a fraction of them.
constexpr auto StartBound = 60s;
constexpr auto EndBound = 30s;
constexpr int ReadsToWaitFor = 3;

std::vector<std::string> Lines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Contents(const std::filesystem::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), {}};
}

// "DriverReadScan(1) = 0" -> "DriverReadScan(1)"
std::string CallOf(const std::string& line) { return line.substr(0, line.find(" = ")); }

bool IsCompleteRead(const std::string& line) {
  const std::string prefix = "DriverReadScan(1) = ";
  return line.starts_with(prefix) && std::atoi(line.c_str() + prefix.size()) <= 0;
}

class Program {
public:
  // On Qt's offscreen platform, or on the X display `display` (e.g. ":5").
  explicit Program(const razezi::test::TempDir& dir, const std::string& display = "") : dir_(dir) {
    std::filesystem::create_directories(dir / "config");
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (!entry.starts_with("QT_QPA_PLATFORM=") && !entry.starts_with("RAZEZI_SIM_") &&
          !entry.starts_with("XDG_CONFIG_HOME=") && !entry.starts_with("DISPLAY=")) {
        env.push_back(entry);
      }
    }
    if (display.empty()) {
      env.push_back("QT_QPA_PLATFORM=offscreen");
    } else {
      env.push_back("QT_QPA_PLATFORM=xcb");
      env.push_back("DISPLAY=" + display);
    }
    env.push_back("RAZEZI_SIM_LOG=" + log().string());
    env.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());

    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = RAZEZI_PROGRAM;
    char* argv[] = {program.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The program writes its files into the current folder.
    posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile().c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int error = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
      pid_ = -1;
      ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(error);
    }
  }

  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  std::filesystem::path log() const { return dir_ / "calls.log"; }
  std::filesystem::path stderrFile() const { return dir_ / "stderr.txt"; }
  bool started() const { return pid_ > 0; }

  // True once the log shows `count` complete reads.
  bool awaitCompleteReads(int count) const {
    const auto deadline = std::chrono::steady_clock::now() + StartBound;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto lines = Lines(log());
      if (std::count_if(lines.begin(), lines.end(), IsCompleteRead) >= count) return true;
      if (exited()) return false;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // The wait status once the program has ended, or nothing.
  std::optional<int> awaitEnd() {
    const auto deadline = std::chrono::steady_clock::now() + EndBound;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

  void signal(int number) const { ::kill(pid_, number); }

private:
  // Without reaping it, so that awaitEnd still sees its status.
  bool exited() const {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid != 0;
  }

  const razezi::test::TempDir& dir_;
  pid_t pid_ = -1;
};

class ProgramEndsBySignal : public testing::TestWithParam<int> {};

TEST_P(ProgramEndsBySignal, ReadsScansAndShutsTheInstrumentDownOnce) {
  razezi::test::TempDir dir;
  Program program(dir);
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.awaitCompleteReads(ReadsToWaitFor)) << "log:\n"
                                                          << Contents(program.log()) << "stderr:\n"
                                                          << Contents(program.stderrFile());

  program.signal(GetParam());
  const std::optional<int> status = program.awaitEnd();
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << "wait status " << *status << ", stderr:\n"
      << Contents(program.stderrFile());

  std::vector<std::string> calls;
  for (const std::string& line : Lines(program.log())) calls.push_back(CallOf(line));
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
            (std::vector<std::string>{"DriverOpen()", "DriverSetMode(0)", "DriverSetScanTime(100)",
                                      "DriverConfigure(5, 4, 1)"}));
  EXPECT_TRUE(std::all_of(calls.begin() + 4, calls.end() - 1, [](const std::string& call) {
    return call == "DriverReadScan(1)";
  })) << Contents(program.log());
  EXPECT_EQ(calls.back(), "DriverClose()");
}

// A virtual X server of the test's own; it tells its display number
// through a pipe once it accepts clients.
class VirtualDisplay {
public:
  VirtualDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "Xvfb";
    std::string displayFd = "-displayfd", three = "3", noTcp = "-nolisten", tcp = "tcp";
    char* argv[] = {program.data(), displayFd.data(), three.data(),
                    noTcp.data(),   tcp.data(),       nullptr};
    if (posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char number[16] = {};
    std::size_t got = 0;
    while (pid_ > 0 && got < sizeof number - 1) {
      const ssize_t n = ::read(fds[0], number + got, sizeof number - 1 - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
      if (std::memchr(number, '\n', got) != nullptr) break;
    }
    ::close(fds[0]);
    if (got > 0) name_ = ":" + std::to_string(std::atoi(number));
  }
  ~VirtualDisplay() { end(); }

  // ":N", empty when the server did not start.
  const std::string& name() const { return name_; }
  // Ends the server as a logout would, and waits for it.
  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

private:
  pid_t pid_ = -1;
  std::string name_;
};

// The display server going away ends the program from inside the toolkit's
// event loop; the instrument is shut down all the same, and once.
TEST(ProgramOnADisplay, ShutsTheInstrumentDownOnceWhenTheDisplayGoesAway) {
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  razezi::test::TempDir dir;
  Program program(dir, display.name());
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.awaitCompleteReads(ReadsToWaitFor)) << "log:\n"
                                                          << Contents(program.log()) << "stderr:\n"
                                                          << Contents(program.stderrFile());

  display.end();
  const std::optional<int> status = program.awaitEnd();
  ASSERT_TRUE(status.has_value()) << "the program did not end";

  std::vector<std::string> calls;
  for (const std::string& line : Lines(program.log())) calls.push_back(CallOf(line));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "DriverClose()"), 1) << Contents(program.log());
  EXPECT_EQ(calls.back(), "DriverClose()");
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramEndsBySignal, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
