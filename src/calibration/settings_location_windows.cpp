#include <shlobj.h>
#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "calibration/settings_location.h"
#include "platform/failure.h"
#include "platform/utf8_path.h"

namespace razezi {
namespace {

// An absolute folder from the environment, or nothing: a relative one would
// make the file depend on the current folder.
std::optional<std::filesystem::path> AbsoluteFromEnvironment(const wchar_t* name) {
  const wchar_t* value = ::_wgetenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  std::filesystem::path folder(value);
  if (!folder.is_absolute()) {
    return std::nullopt;
  }
  return folder;
}

std::filesystem::path KnownFolder(const wchar_t* variable, REFKNOWNFOLDERID id) {
  if (auto folder = AbsoluteFromEnvironment(variable)) {
    return *folder;
  }
  PWSTR path = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(id, 0, nullptr, &path);
  std::optional<std::filesystem::path> folder;
  if (SUCCEEDED(result)) {
    folder = std::filesystem::path(path);
  }
  ::CoTaskMemFree(path);
  if (!folder || !folder->is_absolute()) {
    throw Failure("Unable to find the application data folder for RAZezi.ini");
  }
  return *folder;
}

std::filesystem::path WindowsFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const UINT length = ::GetWindowsDirectoryW(buffer, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) {
    throw Failure("Unable to find the Windows folder for RAZezi.ini");
  }
  return std::filesystem::path(std::wstring(buffer, length));
}

}  // namespace

const char VirtualInstrumentFolder[] = "Virtual instrument";

SettingsPlaces SystemSettingsPlaces() {
  const std::filesystem::path windows = WindowsFolder();
  // The system redirects a program's writes into the Windows folder to the
  // same path below the user's VirtualStore, where they stay per user.
  const std::filesystem::path virtualised = KnownFolder(L"LOCALAPPDATA", FOLDERID_LocalAppData) /
                                            "VirtualStore" / windows.relative_path() /
                                            PathFromUtf8(SettingsFileName);
  return {
      KnownFolder(L"APPDATA", FOLDERID_RoamingAppData) / "RaZezi" / PathFromUtf8(SettingsFileName),
      {virtualised, windows / PathFromUtf8(SettingsFileName)}};
}

}  // namespace razezi
