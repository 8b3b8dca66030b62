#include <dlfcn.h>
#include <stdlib.h>

#include <memory>

#include "driver/driver_export.h"
#include "driver/driver_library.h"
#include "platform/failure.h"

namespace razezi {

// The library is linked: the object that holds its first operation is it.
// The loader may know it by a relative name (LD_LIBRARY_PATH=.), which is
// made absolute with its links resolved.
std::string DriverLibraryPath() {
  const void* operation = FindDriverExport("DriverOpen");
  Dl_info info{};
  if (operation == nullptr || ::dladdr(operation, &info) == 0 || info.dli_fname == nullptr) {
    throw Failure("no driver library is loaded");
  }
  const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(info.dli_fname, nullptr),
                                                          &::free);
  return resolved ? std::string(resolved.get()) : std::string(info.dli_fname);
}

std::string LibraryFileVersion(const std::string& /*path*/) { return {}; }

}  // namespace razezi
