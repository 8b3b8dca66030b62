/*
 * Any library that names what it drives counts as "virtual"; one that names nothing is known by
 * its path.
 */
#include "driver/driver_library.h"

namespace razezi {

std::string InstrumentIdentity(Driver& driver) {
  return driver.InstrumentName().empty() ? DriverLibraryPath() : std::string("virtual");
}

}  // namespace razezi
