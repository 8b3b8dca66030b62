/*
 * The POSIX MakeFolder: mkdir, with an existing folder counted as made; its ENOENT is what sends
 * CreateFolders up to the parent.
 */
#include <sys/stat.h>

#include <cerrno>

#include "platform/folder_creation.h"

namespace razezi {

int MakeFolder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0777) == 0) return 0;
  const int error = errno;
  if (error != EEXIST) return error;
  struct stat existing {};
  if (::stat(folder.c_str(), &existing) != 0) return errno;
  // A file in the folder's place answers ENOTDIR.
  return S_ISDIR(existing.st_mode) ? 0 : ENOTDIR;
}

int MissingParentError() noexcept { return ENOENT; }

}  // namespace razezi
