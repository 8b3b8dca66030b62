#pragma once

#include <filesystem>

namespace razezi {

// Makes `folder` and every missing folder above it; an existing folder is
// kept as it is. Raises SystemIoError of the system's own error (errno, or
// GetLastError() on Windows). A file in the place of one of the folders
// fails as a path through it would fail to open: ENOTDIR, or
// ERROR_PATH_NOT_FOUND on Windows.
void CreateFolders(const std::filesystem::path& folder);

// Makes the one folder `folder`, its parent existing: 0 when it was made or
// was a folder already, the system's error otherwise. One per system.
int MakeFolder(const std::filesystem::path& folder);
// MakeFolder's error for a missing parent (ENOENT, ERROR_PATH_NOT_FOUND).
int MissingParentError() noexcept;

}  // namespace razezi
