#include <dlfcn.h>

#include "driver/driver_export.h"

namespace razezi {

// The driver library is linked, so its exports are among the process's.
void* FindDriverExport(const char* name) { return ::dlsym(RTLD_DEFAULT, name); }

}  // namespace razezi
