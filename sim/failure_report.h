#pragma once

#include <string>

// How the virtual instrument hands a failed call to the program, as a C
// library can (hvdll.h): one implementation per system.
namespace razezi::sim {

// Ends the current driver call with the failure `text`. Windows
// (failure_report_windows.cpp): raises HVDLL_FAILURE_EXCEPTION with the
// text's address and length; the program abandons the library's frames, so
// the caller must own nothing that needs releasing, and `text` must outlive
// the raise (a thread's own string, reused by its next failure). POSIX
// (failure_report_posix.cpp): throws std::runtime_error(text).
[[noreturn]] void ReportFailure(const std::string& text);

}  // namespace razezi::sim
