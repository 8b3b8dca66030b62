#include "platform/folder_creation.h"

#include "platform/io_error.h"

namespace razezi {

void CreateFolders(const std::filesystem::path& folder) {
  int error = MakeFolder(folder);
  // The folders above are made only when missing: one that exists is never
  // asked to be made again, which a folder the user may not write would
  // refuse.
  if (error == MissingParentError() && folder.has_relative_path() &&
      folder.parent_path() != folder) {
    CreateFolders(folder.parent_path());
    error = MakeFolder(folder);
  }
  if (error != 0) throw SystemIoError(error);
}

}  // namespace razezi
