#include <windows.h>

#include "platform/folder_creation.h"

namespace razezi {

int MakeFolder(const std::filesystem::path& folder) {
  if (::CreateDirectoryW(folder.c_str(), nullptr)) return 0;
  const DWORD error = ::GetLastError();
  if (error != ERROR_ALREADY_EXISTS) return static_cast<int>(error);
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return static_cast<int>(::GetLastError());
  // The system's own answer for a path that runs through a file.
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ERROR_PATH_NOT_FOUND;
}

int MissingParentError() noexcept { return ERROR_PATH_NOT_FOUND; }

}  // namespace razezi
