#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/io_error.h"
#include "platform/system_file.h"
#include "platform/system_file_posix.h"

namespace razezi {
namespace {

std::atomic<WriteCall> WriteCallForTesting{nullptr};

int Descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

int OpenRetried(const std::string& path, int flags, mode_t mode = 0) {
  int opened;
  do {
    opened = ::open(path.c_str(), flags, mode);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) throw SystemIoError(errno);
  return opened;
}

}  // namespace

void SetWriteCallForTesting(WriteCall call) noexcept { WriteCallForTesting = call; }

SystemFile SystemFile::CreateForWriting(const std::string& path, IfExists ifExists) {
  // The read-only attribute of the desktop the program comes from holds for
  // every user; a file without write permission is treated the same way, so
  // that it is not overwritten behind its owner's back.
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    throw SystemIoError(EACCES);
  }
  // Without waiting: a named pipe of that name with no reader would hold
  // the program forever; it fails instead. Writes then block as usual.
  const int ifFound = ifExists == IfExists::Replace ? O_TRUNC : O_EXCL;
  SystemFile file(OpenRetried(path, O_WRONLY | O_CREAT | ifFound | O_CLOEXEC | O_NONBLOCK, 0666));
  const int fd = Descriptor(file.handle_);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) throw SystemIoError(errno);
  return file;
}

SystemFile SystemFile::OpenForReading(const std::string& path) {
  // Without O_NONBLOCK, opening a named pipe waits for a writer, for ever if
  // none comes. A pipe, like a device, has no length to read records from,
  // and so holds none.
  SystemFile file(OpenRetried(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat status {};
  if (::fstat(Descriptor(file.handle_), &status) != 0) throw SystemIoError(errno);
  // A folder opens for reading, but holds nothing to read.
  if (S_ISDIR(status.st_mode)) throw SystemIoError(EISDIR);
  return file;
}

std::ptrdiff_t SystemFile::writeOnce(const void* data, std::size_t size, int& error) noexcept {
  if (!isOpen()) {
    error = EBADF;
    return -1;
  }
  const WriteCall call = WriteCallForTesting.load(std::memory_order_relaxed);
  const int fd = Descriptor(handle_);
  ssize_t written;
  do {
    written = call != nullptr ? call(fd, data, size) : ::write(fd, data, size);
  } while (written < 0 && errno == EINTR);
  if (written < 0) error = errno;
  return written;
}

int SystemFile::truncateTo(std::uint64_t size) noexcept {
  if (!isOpen()) return EBADF;
  const auto at = static_cast<off_t>(size);
  const int fd = Descriptor(handle_);
  if (::ftruncate(fd, at) != 0 || ::lseek(fd, at, SEEK_SET) < 0) return errno;
  return 0;
}

int SystemFile::sync() noexcept {
  if (!isOpen()) return EBADF;
  return ::fdatasync(Descriptor(handle_)) != 0 ? errno : 0;
}

std::uint64_t SystemFile::length() const {
  if (!isOpen()) throw SystemIoError(EBADF);
  struct stat status {};
  if (::fstat(Descriptor(handle_), &status) != 0) throw SystemIoError(errno);
  return static_cast<std::uint64_t>(status.st_size);
}

void SystemFile::readAt(std::uint64_t offset, void* out, std::size_t size) const {
  if (!isOpen()) throw SystemIoError(EBADF);
  auto* bytes = static_cast<unsigned char*>(out);
  while (size > 0) {
    const ssize_t got = ::pread(Descriptor(handle_), bytes, size, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw SystemIoError(errno);
    }
    if (got == 0) throw SystemIoError(EIO);
    bytes += got;
    offset += static_cast<std::uint64_t>(got);
    size -= static_cast<std::size_t>(got);
  }
}

int SystemFile::close() noexcept {
  if (!isOpen()) return EBADF;
  const int fd = Descriptor(std::exchange(handle_, Closed));
  // The descriptor is gone whatever close() reports; EINTR means it closed.
  return ::close(fd) != 0 && errno != EINTR ? errno : 0;
}

void EraseFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) throw SystemIoError(errno);
}

}  // namespace razezi
