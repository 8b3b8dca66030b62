#include <windows.h>
//
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>

#include "sim_file.h"

// The C runtime's descriptors in binary mode: text mode would turn every
// "\n" of the call log into "\r\n". Only the library's own lock orders the
// calls, so a seek and a read make the positioned read.
namespace razezi::sim {
namespace {

// The errno of the system's error, for the reasons the callers print.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    default:
      return EIO;
  }
}

}  // namespace

int OpenForAppending(const std::string& path) {
  return ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
}

// Opened through the system, which (with backup semantics) opens a folder
// too, so that StatusOf can refuse it as the POSIX build does.
int OpenForReading(const std::string& path) {
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    errno = ErrnoOf(::GetLastError());
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (fd < 0) ::CloseHandle(file);
  return fd;
}

std::ptrdiff_t WriteOnce(int fd, const void* data, std::size_t size) {
  return ::_write(fd, data, static_cast<unsigned>(size < INT_MAX ? size : INT_MAX));
}

std::ptrdiff_t ReadAt(int fd, void* out, std::size_t size, std::uint64_t offset) {
  if (::_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) return -1;
  return ::_read(fd, out, static_cast<unsigned>(size < INT_MAX ? size : INT_MAX));
}

bool StatusOf(int fd, FileStatus& status) {
  const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  BY_HANDLE_FILE_INFORMATION info{};
  if (file == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(file, &info)) {
    errno = ErrnoOf(::GetLastError());
    return false;
  }
  status.regular = ::GetFileType(file) == FILE_TYPE_DISK &&
                   (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  status.length = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  return true;
}

}  // namespace razezi::sim
