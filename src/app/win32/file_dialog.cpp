#include "app/win32/file_dialog.h"

#include <commdlg.h>

#include <string>

#include "app/window_behaviour.h"
#include "platform/failure.h"
#include "platform/wide_text.h"

namespace {

// Room for the longest path the system takes.
constexpr std::size_t PathRoom = 32768;

DWORD FlagsOf(const razezi::FileDialogOptions& options) {
  // The read-only check box is hidden in both dialogs the program shows.
  DWORD flags = OFN_EXPLORER | OFN_HIDEREADONLY;
  if (options.promptOverwrite) flags |= OFN_OVERWRITEPROMPT;
  if (options.keepCurrentFolder) flags |= OFN_NOCHANGEDIR;
  if (options.existingFilesOnly) flags |= OFN_FILEMUSTEXIST;
  return flags;
}

// One filter: its description and its pattern, each ended by a null, and the
// list ended by a second null.
std::wstring FilterOf(const razezi::FileDialogOptions& options) {
  const std::wstring pattern =
      options.filterPattern.empty() ? L"*.*" : razezi::Widened(options.filterPattern);
  const std::wstring description =
      options.filterDescription.empty() ? pattern : razezi::Widened(options.filterDescription);
  std::wstring filter = description;
  filter += L'\0';
  filter += pattern;
  filter += L'\0';
  return filter;  // c_str() adds the list's final null
}

std::wstring CurrentFolder() {
  std::wstring folder(PathRoom, L'\0');
  const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
  folder.resize(length < folder.size() ? length : 0);
  return folder;
}

}  // namespace

std::optional<std::string> ShowFileDialog(HWND owner, const razezi::FileDialogOptions& options,
                                          bool save) {
  const std::wstring title = razezi::Widened(options.title);
  const std::wstring filter = FilterOf(options);
  const std::wstring extension = razezi::Widened(options.defaultExtension);
  const std::wstring initialFolder = CurrentFolder();
  std::wstring file = razezi::Widened(options.initialName);
  file.resize(PathRoom, L'\0');

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrInitialDir = initialFolder.empty() ? nullptr : initialFolder.c_str();
  dialog.lpstrTitle = title.c_str();
  dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
  dialog.Flags = FlagsOf(options);

  const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
  // OFN_NOCHANGEDIR does not hold for the open dialog: Windows may leave the
  // process in the folder of the file chosen, where the next File > Save
  // would write without asking.
  if (options.keepCurrentFolder && !initialFolder.empty() && CurrentFolder() != initialFolder &&
      !SetCurrentDirectoryW(initialFolder.c_str())) {
    throw razezi::IoError("Cannot change to folder " + razezi::Narrowed(initialFolder));
  }
  if (!chosen) {
    const DWORD error = CommDlgExtendedError();
    if (error == 0) return std::nullopt;  // cancelled
    throw razezi::Failure("The file dialog failed (error " + std::to_string(error) + ")");
  }
  file.resize(file.find(L'\0'));
  const std::string chosenFile = razezi::Narrowed(file);
  // The dialog may already have gone there; being explicit does not depend
  // on which version of it ran.
  if (!options.keepCurrentFolder) razezi::EnterFolderOf(chosenFile);
  return chosenFile;
}
