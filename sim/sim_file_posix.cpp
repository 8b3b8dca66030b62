/*
 * POSIX versions of the simulator's file operations, each one system call that returns its result
 * and leaves errno as the call set it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim_file.h"

namespace razezi::sim {

int OpenForAppending(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

int OpenForReading(const std::string& path) {
  // O_NONBLOCK keeps the open of a named pipe from waiting for a writer.
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

std::ptrdiff_t WriteOnce(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}

std::ptrdiff_t ReadAt(int fd, void* out, std::size_t size, std::uint64_t offset) {
  // pread leaves the descriptor's file offset unchanged.
  return ::pread(fd, out, size, static_cast<off_t>(offset));
}

bool StatusOf(int fd, FileStatus& status) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  status = {S_ISREG(info.st_mode), static_cast<std::uint64_t>(info.st_size)};
  return true;
}

}  // namespace razezi::sim
