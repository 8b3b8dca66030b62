// The file lock as flock(2): tied to the open file description, so the
// system drops it when the last descriptor of that open closes, the
// process's death included.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file_lock.h"
#include "platform/io_error.h"

namespace razezi {
namespace {

// Read-only is enough to lock, and opens a file its owner may only read.
// Without waiting: a named pipe of that name would hold us until a writer
// came.
int OpenToLock(const std::string& path, int creation) {
  int opened;
  do {
    opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | creation, 0666);
  } while (opened < 0 && errno == EINTR);
  return opened;
}

// 0 when taken, EWOULDBLOCK when another holds a conflicting lock, or the
// system error.
int Lock(int fd, int operation) {
  int result;
  do {
    result = ::flock(fd, operation | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

}  // namespace

std::optional<FileLock> FileLock::TryTake(const std::string& path) {
  const int opened = OpenToLock(path, O_CREAT);
  if (opened < 0) throw SystemIoError(errno);
  // Owns the descriptor from here on, and closes it should the lock fail.
  FileLock owner(opened);
  const int error = Lock(opened, LOCK_EX);
  if (error == EWOULDBLOCK) return std::nullopt;
  if (error != 0) throw SystemIoError(error);
  return owner;
}

void FileLock::release() noexcept {
  if (handle_ == NoHandle) return;
  // Closing the only descriptor of the open drops its lock, whatever else
  // close() reports.
  ::close(static_cast<int>(std::exchange(handle_, NoHandle)));
}

bool LockedElsewhere(const std::string& path) {
  const int opened = OpenToLock(path, 0);
  if (opened < 0) return false;
  // A shared lock conflicts with the exclusive one only; it goes with the
  // descriptor.
  const bool locked = Lock(opened, LOCK_SH) == EWOULDBLOCK;
  ::close(opened);
  return locked;
}

}  // namespace razezi
