#pragma once

// POSIX only: Windows has no limit on the size of a process's files.
#include <sys/resource.h>

#include <csignal>

namespace razezi::test {

// Stands in for a full disk: while it lives, no file of the process can grow
// past `bytes`; a write beyond fails with EFBIG instead of raising SIGXFSZ.
// Tests run as root, so permissions cannot be used to refuse a write.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, saved_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  rlimit saved_{};
  void (*previousHandler_)(int) = nullptr;
};

}  // namespace razezi::test
