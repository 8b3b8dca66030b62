#include <windows.h>

#include "driver/driver_export.h"

namespace razezi {

// The driver library is linked, so it is loaded under its own name.
void* FindDriverExport(const char* name) {
  const HMODULE library = ::GetModuleHandleA("hvdll.dll");
  if (library == nullptr) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(library, name));
}

}  // namespace razezi
