#include "app/qt/termination_signals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

constexpr int Handled[] = {SIGTERM, SIGINT, SIGHUP};

// The only thing a signal handler may safely do here is write to a pipe; the
// event loop reads the other end. Set while a TerminationSignals exists.
volatile sig_atomic_t SignalWriteEnd = -1;

extern "C" void OnTerminationSignal(int signal) {
  const int savedErrno = errno;
  const char byte = static_cast<char>(signal);
  // A full pipe already holds a pending request: losing this byte is fine.
  [[maybe_unused]] const ssize_t written = ::write(SignalWriteEnd, &byte, 1);
  errno = savedErrno;
}

[[noreturn]] void ThrowSystemError(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

TerminationSignals::TerminationSignals() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
    ThrowSystemError("socketpair for termination signals");
  }
  readEnd_ = ends[0];
  writeEnd_ = ends[1];
  SignalWriteEnd = writeEnd_;

  notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    drain();
    QCoreApplication::exit(0);
  });

  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : Handled) {
    if (::sigaction(signal, &action, nullptr) != 0) ThrowSystemError("sigaction");
  }
}

TerminationSignals::~TerminationSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal : Handled) ::sigaction(signal, &action, nullptr);
  SignalWriteEnd = -1;
  notifier_.reset();
  ::close(readEnd_);
  ::close(writeEnd_);
}

void TerminationSignals::drain() {
  char bytes[16];
  while (::read(readEnd_, bytes, sizeof bytes) > 0) {
  }
}
