#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "platform/failure.h"

namespace razezi {

// A C++ library behind the C interface may still throw (the virtual
// instrument does, to report a failed open). The program knows driver
// failures only as Failure, so nothing else may come out of a call.
template <typename Call>
std::int32_t GuardedDriverCall(Call call) {
  try {
    return call();
  } catch (const std::exception& error) {
    throw Failure(std::string("Driver failure: ") + error.what());
  } catch (...) {
    throw Failure("Driver failure: unknown exception");
  }
}

}  // namespace razezi
