#include <stdexcept>

#include "failure_report.h"

namespace razezi::sim {

// The program and the library share the one C++ unwinder.
void ReportFailure(const std::string& text) { throw std::runtime_error(text); }

}  // namespace razezi::sim
