#include <cstdlib>
#include <stdexcept>

#include "failure_report.h"

namespace razezi::sim {

// The program and the library share the one C++ unwinder.
void ReportFailure(const std::string& text) { throw std::runtime_error(text); }

void Fault() {
  // The address is read back, so the compiler cannot see the null coming.
  volatile int* volatile address = nullptr;
  *address = 1;
  std::abort();
}

}  // namespace razezi::sim
