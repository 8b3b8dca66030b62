#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <system_error>

#include "cli/stop_signals.h"

namespace razezi::cli {
namespace {

constexpr int Handled[] = {SIGINT, SIGTERM};

volatile sig_atomic_t WriteEnd = -1;
volatile sig_atomic_t Received = 0;
volatile sig_atomic_t Latest = 0;
// One StopSignals at a time: what it replaced, and its pipe's read end.
struct sigaction Previous[2]{};
int ReadEnd = -1;

extern "C" void OnStopSignal(int signal) {
  const int savedErrno = errno;
  Received = Received + 1;
  Latest = signal;
  if (Received >= 2) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int handled : Handled) ::sigaction(handled, &fallback, nullptr);
  }
  const char byte = 0;
  // A full pipe already wakes the loop: losing this byte loses nothing.
  [[maybe_unused]] const ssize_t written = ::write(WriteEnd, &byte, 1);
  errno = savedErrno;
}

// Puts back the handling of the first `installed` signals and closes the
// pipe.
void Release(int installed) {
  for (int i = 0; i < installed; ++i) ::sigaction(Handled[i], &Previous[i], nullptr);
  const int writeEnd = WriteEnd;
  WriteEnd = -1;
  ::close(ReadEnd);
  ::close(writeEnd);
  ReadEnd = -1;
}

}  // namespace

StopSignals::StopSignals() {
  if (WriteEnd != -1) throw std::logic_error("StopSignals exists already");
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe for stop signals");
  }
  ReadEnd = ends[0];
  wake_ = ends[0];
  Received = 0;
  Latest = 0;
  WriteEnd = ends[1];

  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Other stop signals wait while the handler runs, so the count is exact.
  for (int signal : Handled) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 2; ++i) {
    if (::sigaction(Handled[i], nullptr, &Previous[i]) != 0) {
      const int error = errno;
      Release(i);
      throw std::system_error(error, std::generic_category(), "sigaction");
    }
    const bool ignored =
        (Previous[i].sa_flags & SA_SIGINFO) == 0 && Previous[i].sa_handler == SIG_IGN;
    if (!ignored) ::sigaction(Handled[i], &action, nullptr);
  }
}

StopSignals::~StopSignals() { Release(2); }

int StopSignals::take() {
  char bytes[16];
  while (::read(ReadEnd, bytes, sizeof bytes) > 0) {
  }
  return Received;
}

int StopSignals::latest() const { return Latest; }

}  // namespace razezi::cli
