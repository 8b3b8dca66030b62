/*
 * Maps GetLastError() codes onto the same texts as the errno mapping; an unlisted code keeps its
 * number, so code 1234 gives "I/O error 1234".
 */
#include <windows.h>

#include <string>

#include "platform/io_error.h"

namespace razezi {

IoError SystemIoError(int error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return IoError("File not found");
    // A missing folder on the way reads as a bad name here, not a missing file; MakeFolder also
    // answers it for a path through a file.
    case ERROR_PATH_NOT_FOUND:
      return IoError("Invalid filename");
    case ERROR_TOO_MANY_OPEN_FILES:
      return IoError("Too many open files");
    case ERROR_ACCESS_DENIED:
      return IoError("File access denied");
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return DiskFullError();
    default:
      return IoError("I/O error " + std::to_string(error));
  }
}

int DiskFullSystemError() noexcept { return ERROR_DISK_FULL; }

}  // namespace razezi
