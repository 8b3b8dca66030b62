/*
 * Rethrows whatever escapes a driver call as a DriverFailure, carrying a std::exception's what()
 * text.
 */
#include <exception>
#include <string>

#include "driver/guarded_call.h"

namespace razezi {

std::int32_t GuardedDriverCall(DriverCall call, void* context) {
  try {
    return call(context);
  } catch (const std::exception& error) {
    throw DriverFailure(std::string("Driver failure: ") + error.what());
  } catch (...) {
    // Anything else thrown has no text to carry.
    throw DriverFailure("Driver failure: unknown exception");
  }
}

}  // namespace razezi
