#pragma once

#include <QSocketNotifier>
#include <memory>

// Turns SIGTERM, SIGINT and SIGHUP into an orderly end of the event loop, so
// that the exit hooks shut the instrument down as at any other end. Only one
// may exist at a time; it restores the default handling when it goes.
class TerminationSignals final {
public:
  TerminationSignals();
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
  void drain();

  int readEnd_ = -1;
  int writeEnd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};
