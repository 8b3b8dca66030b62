/*
 * Moves the current folder to Documents\RaZezi when the program was started in the folder of its
 * own executable. The current folder and the executable's folder are read from the system and
 * compared as filesystem objects; only a match leads to making the target under the Documents
 * known folder and entering it. Every failure on that path is raised as one IoError naming the
 * folder.
 */
#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <shlobj.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/failure.h"
#include "platform/io_error.h"
#include "platform/start_folder.h"
#include "platform/wide_text.h"

namespace razezi {
namespace {

std::wstring CurrentFolder() {
  // The first call gives the size needed including the terminator, the second the length without
  // it; a result not below size means the folder changed between the calls.
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::wstring folder(size, L'\0');
  const DWORD length = GetCurrentDirectoryW(size, folder.data());
  if (length == 0 || length >= size) throw SystemIoError(static_cast<int>(GetLastError()));
  folder.resize(length);
  return folder;
}

std::wstring ProgramFolder() {
  std::wstring file(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
    if (length == 0) throw SystemIoError(static_cast<int>(GetLastError()));
    // A name cut short fills the whole buffer.
    if (length < file.size()) {
      file.resize(length);
      break;
    }
    // The buffer doubles until the whole path fits: MAX_PATH, then twice that, and so on.
    file.resize(2 * file.size());
  }
  // Everything before the last separator: the folder, without a trailing backslash.
  return file.substr(0, file.find_last_of(L"\\/"));
}

// The same folder however its name is written (case, short names, links).
// A folder that cannot be looked at is none the program was started in.
bool SameFolder(const std::wstring& a, const std::wstring& b) {
  std::error_code error;
  return std::filesystem::equivalent(std::filesystem::path(a), std::filesystem::path(b), error);
}

[[noreturn]] void CannotChangeTo(const std::wstring& folder, DWORD error) {
  throw IoError("Cannot change to folder " + Narrowed(folder) + ": " +
                SystemIoError(static_cast<int>(error)).what());
}

std::wstring DocumentsFolder() {
  PWSTR path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_CREATE, nullptr, &path);
  if (FAILED(result)) {
    CoTaskMemFree(path);
    // The error names the folder that would have been made.
    CannotChangeTo(L"Documents\\RaZezi", HRESULT_CODE(result));
  }
  std::wstring folder(path);
  CoTaskMemFree(path);
  return folder;
}

}  // namespace

void LeaveTheInstallationFolder() {
  if (!SameFolder(CurrentFolder(), ProgramFolder())) return;
  const std::wstring folder = DocumentsFolder() + L"\\RaZezi";
  // An existing folder is entered as it is.
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    CannotChangeTo(folder, GetLastError());
  }
  if (!SetCurrentDirectoryW(folder.c_str())) CannotChangeTo(folder, GetLastError());
}

}  // namespace razezi
