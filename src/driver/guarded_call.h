#pragma once

#include <cstdint>

#include "platform/failure.h"

namespace razezi {

// A call of the driver library that failed inside the library. Its message
// is "Driver failure: " and what the library said (or the exception that
// left it), which the boxes of the start-up and the scan cycle show as the
// cause: the operator can act on it ("RAZEZI_SIM_SCENE: /tmp/scene:
// \"smaple\" is no scene"), which the box's own lines cannot tell.
class DriverFailure : public Failure {
public:
  using Failure::Failure;
};

// One operation of the driver library, called with `context`.
using DriverCall = std::int32_t (*)(void* context);

// Calls `call` and gives its result. Whatever ends the call inside the
// library comes out as a DriverFailure whose message starts with "Driver failure: ",
// so that the start-up and the scan cycle treat it as a driver failure and
// the program still shuts the instrument down. One implementation per system:
// - Windows (guarded_call_windows.cpp): the call runs inside a
//   structured-exception frame of its own, so that an exception no frame of
//   the library handles (an access violation, a RaiseException, a C++
//   exception of a library with its own runtime) ends up there. The message
//   names the exception's code ("exception 0xC0000005"), or holds the text of
//   a failure the library reported with HVDLL_FAILURE_EXCEPTION (hvdll.h).
//   The library's frames between are abandoned, not unwound.
// - POSIX (guarded_call_posix.cpp): every module shares the one C++
//   unwinder, so a library reports a failure with a C++ exception, whose
//   what() the message carries.
std::int32_t GuardedDriverCall(DriverCall call, void* context);

template <typename Call>
std::int32_t GuardedDriverCall(Call call) {
  return GuardedDriverCall([](void* context) { return (*static_cast<Call*>(context))(); }, &call);
}

}  // namespace razezi
