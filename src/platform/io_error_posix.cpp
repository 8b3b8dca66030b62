/*
 * Maps errno values onto the few IoError texts the header lists; any other number keeps its value
 * in the text.
 */
#include "platform/io_error.h"

#include <cerrno>
#include <string>

namespace razezi {

IoError SystemIoError(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return IoError("File access denied");
    case ENOENT:
    case ENOTDIR:
      return IoError("File not found");
    case ENOSPC:
    case EDQUOT:
    // A quota or a file-size limit (with SIGXFSZ ignored) reads as a full disk as well.
    case EFBIG:
      return DiskFullError();
    case EMFILE:
    case ENFILE:
      return IoError("Too many open files");
    case ENAMETOOLONG:
      return IoError("Invalid filename");
    default:
      return IoError("I/O error " + std::to_string(error));
  }
}

int DiskFullSystemError() noexcept { return ENOSPC; }

}  // namespace razezi
