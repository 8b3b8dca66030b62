// A test program that ends abnormally, in the way its argument names. CTest
// runs it under the emulator and expects it to fail: under Wine a process
// whose thread faulted could end with status 0 (the debugger Wine starts on
// an unhandled exception ends the process as it likes), and a crashed suite
// passed. tools/test-windows turns that debugger off in its prefix.
#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace {

// The fault a stray pointer gives, raised without undefined behaviour.
void RaiseAccessViolation() {
  RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

// Faults as its thread ends, where the runtime destroys thread_local objects.
struct FaultsAtThreadExit {
  ~FaultsAtThreadExit() { RaiseAccessViolation(); }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string_view how = argc > 1 ? argv[1] : "";
  std::printf("ending abnormally: %s\n", argv[argc > 1 ? 1 : 0]);
  std::fflush(stdout);
  if (how == "fault-at-worker-exit") {
    std::thread([] {
      thread_local FaultsAtThreadExit object;
      static_cast<void>(&object);
    }).join();
  } else if (how == "fault") {
    RaiseAccessViolation();
  } else if (how == "uncaught-exception") {
    throw std::runtime_error("escapes main");
  }
  // Reached when nothing went wrong, or on an unknown argument: status 0,
  // which the test that expects a failure reports.
  return 0;
}
