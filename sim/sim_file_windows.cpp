#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <climits>

#include "sim_file.h"

// The C runtime's descriptors in binary mode: text mode would turn every
// "\n" of the call log into "\r\n". Only the library's own lock orders the
// calls, so a seek and a read make the positioned read.
namespace razezi::sim {

int OpenForAppending(const std::string& path) {
  return ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
}

int OpenForReading(const std::string& path) {
  return ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

std::ptrdiff_t WriteOnce(int fd, const void* data, std::size_t size) {
  return ::_write(fd, data, static_cast<unsigned>(size < INT_MAX ? size : INT_MAX));
}

std::ptrdiff_t ReadAt(int fd, void* out, std::size_t size, std::uint64_t offset) {
  if (::_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) return -1;
  return ::_read(fd, out, static_cast<unsigned>(size < INT_MAX ? size : INT_MAX));
}

bool StatusOf(int fd, FileStatus& status) {
  struct _stat64 info {};
  if (::_fstat64(fd, &info) != 0) return false;
  status = {(info.st_mode & _S_IFMT) == _S_IFREG, static_cast<std::uint64_t>(info.st_size)};
  return true;
}

}  // namespace razezi::sim
