/*
 * Ends a driver call with a Windows structured exception: a failure carries its text's address and
 * length, and a fault imitates a write at a null address.
 */
#include <windows.h>

#include <cstdlib>

#include "driver/hvdll.h"
#include "failure_report.h"

namespace razezi::sim {

void ReportFailure(const std::string& text) {
  const ULONG_PTR arguments[2] = {reinterpret_cast<ULONG_PTR>(text.data()), text.size()};
  ::RaiseException(HVDLL_FAILURE_EXCEPTION, EXCEPTION_NONCONTINUABLE, 2, arguments);
  // A non-continuable exception never returns here.
  std::abort();
}

void Fault() {
  // The 1 marks a write, and the 0 is the address written.
  const ULONG_PTR writeAtNull[2] = {1, 0};
  ::RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 2, writeAtNull);
  std::abort();
}

}  // namespace razezi::sim
