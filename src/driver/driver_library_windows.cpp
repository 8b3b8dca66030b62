#include <windows.h>

#include <string>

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

}  // namespace razezi
