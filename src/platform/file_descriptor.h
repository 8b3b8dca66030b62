#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace razezi {

// An open file descriptor and the duty to close it: closed when it goes,
// unless closed before.
class FileDescriptor {
public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  // Hands the descriptor and the duty to close it to the caller.
  int release() noexcept { return std::exchange(fd_, -1); }

  // Closes now: 0, or the system error (EBADF when nothing is open). The
  // descriptor is gone whatever close() reports; EINTR means it closed.
  int close() noexcept {
    if (fd_ < 0) return EBADF;
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) != 0 && errno != EINTR ? errno : 0;
  }

private:
  int fd_ = -1;
};

}  // namespace razezi
