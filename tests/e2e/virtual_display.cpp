/*
 * Starts Xvfb with its display-number output going to descriptor 3, the write end of a pipe, and
 * reads that number from the read end. end() sends SIGTERM and reaps the process, and the
 * destructor calls it.
 */
#include "virtual_display.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "program_process.h"

extern char** environ;

namespace razezi::e2e {

VirtualDisplay::VirtualDisplay(const std::vector<std::string>& arguments) {
  int fds[2];
  if (::pipe(fds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> all = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = Pointers(all);
  if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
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
  // The digits before the newline, so "5\n" gives ":5".
  if (got > 0) name_ = ":" + std::to_string(std::atoi(number));
}

void VirtualDisplay::end() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace razezi::e2e
