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

// Ends the current driver call with an access violation, as a faulty driver
// does when it writes through a null address, once the library holds
// nothing. Windows: raised as the system raises it for such a write (code
// 0xC0000005, a write at address 0), so that it comes out the same under
// every emulation of the processor (user-mode qemu reports a real fault of
// 32-bit code with another code). POSIX: the write itself, SIGSEGV.
[[noreturn]] void Fault();

}  // namespace razezi::sim
