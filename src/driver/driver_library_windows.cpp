/*
 * Finds the full path of the loaded driver library and reads the file version from a library's
 * version resource, on Windows. The path is fetched into a buffer that doubles until it fits, and
 * the version comes out as four dot-separated numbers.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "driver/driver_library.h"
#include "platform/failure.h"
#include "platform/wide_text.h"

namespace razezi {

// The library is loaded under its own name, from wherever the search found it.
std::string DriverLibraryPath() {
  const HMODULE library = ::GetModuleHandleW(L"hvdll.dll");
  if (library == nullptr) throw Failure("no driver library is loaded");
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(library, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) throw Failure("the driver library's path cannot be told");
    // A full buffer may hold a truncated path: ask again with more room.
    if (length < path.size()) {
      path.resize(length);
      return Narrowed(path);
    }
    path.resize(path.size() * 2);
  }
}

std::string LibraryFileVersion(const std::string& path) {
  const std::wstring wide = Widened(path);
  DWORD unused = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(wide.c_str(), &unused);
  // Zero means the file carries no version resource or cannot be read, and either case gives empty
  // text.
  if (size == 0) return {};
  std::vector<unsigned char> block(size);
  if (!::GetFileVersionInfoW(wide.c_str(), 0, size, block.data())) return {};
  void* fixed = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(block.data(), L"\\", &fixed, &length) ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return {};
  }
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  return std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
         std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
         std::to_string(LOWORD(info->dwFileVersionLS));
}

}  // namespace razezi
