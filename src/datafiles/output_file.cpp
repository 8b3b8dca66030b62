#include "datafiles/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "platform/io_error.h"

namespace razezi {
namespace {

std::atomic<WriteCall> WriteCallForTesting{nullptr};

}  // namespace

void SetWriteCallForTesting(WriteCall call) noexcept { WriteCallForTesting = call; }

OutputFile OutputFile::Create(const std::string& path, IfExists ifExists) {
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
  int opened;
  do {
    opened = ::open(path.c_str(), O_WRONLY | O_CREAT | ifFound | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) throw SystemIoError(errno);
  FileDescriptor fd(opened);
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    throw SystemIoError(errno);
  }
  return OutputFile(std::move(fd));
}

void OutputFile::writeAll(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    int error = 0;
    const ssize_t written = writeOnce(bytes, size, error);
    if (written < 0) throw SystemIoError(error);
    // A write that takes nothing without an error is a full device.
    if (written == 0) throw SystemIoError(ENOSPC);
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

ssize_t OutputFile::writeOnce(const void* data, std::size_t size, int& error) noexcept {
  if (!fd_.isOpen()) {
    error = EBADF;
    return -1;
  }
  const WriteCall call = WriteCallForTesting.load(std::memory_order_relaxed);
  ssize_t written;
  do {
    written = call != nullptr ? call(fd_.get(), data, size) : ::write(fd_.get(), data, size);
  } while (written < 0 && errno == EINTR);
  if (written < 0) error = errno;
  return written;
}

int OutputFile::truncateTo(off_t size) noexcept {
  if (!fd_.isOpen()) return EBADF;
  if (::ftruncate(fd_.get(), size) != 0 || ::lseek(fd_.get(), size, SEEK_SET) < 0) return errno;
  return 0;
}

void OutputFile::sync() {
  if (!fd_.isOpen()) throw SystemIoError(EBADF);
  if (::fdatasync(fd_.get()) != 0) throw SystemIoError(errno);
}

void OutputFile::close() {
  if (const int error = fd_.close(); error != 0) throw SystemIoError(error);
}

void EraseFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) throw SystemIoError(errno);
}

}  // namespace razezi
