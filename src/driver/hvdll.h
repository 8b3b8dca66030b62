// The C interface of the spectrometer driver library (libhvdll.so on Linux,
// hvdll.dll on Windows).
//
// The maker's library exports six operations by ordinal; on Linux we bind
// them by name. Every argument is 32 bits wide except the address of the pointer
// variable that receives the scan array.
//
//   ordinal  name               arguments
//   1        DriverOpen         -
//   2        DriverReadScan     channel, address of a `const float*`
//   3        DriverSetScanTime  scan time in ms
//   4        DriverClose        -
//   5        DriverConfigure    three integers
//   7        DriverSetMode      one integer
//
// Only the result of DriverReadScan is used:
//   <= 0  a complete scan: *data points at 2051 floats owned by the driver,
//         valid until the next call
//   1     no complete scan yet
//   2     scan timeout
//   >= 3  error
//
// Failures: a call may end without a result. No C++ exception crosses this
// interface (on 32-bit Windows each module has an unwinder of its own, and
// a C++ exception thrown in the library ends the program there). A failure
// is reported as a C library can:
// - on Windows, by raising the structured exception HVDLL_FAILURE_EXCEPTION
//   with two arguments, the address of the failure's UTF-8 text and its
//   length in bytes. The program copies the text while the library's frames
//   still stand and then abandons them without unwinding, so they must hold
//   nothing that needs releasing. A library may also fault (an access
//   violation) or raise anything else;
// - on POSIX, where the program and the library share one C++ unwinder, by
//   throwing a std::exception whose what() is the text.
// The virtual instrument (sim/) reports a failed open this way. The program
// calls each operation through GuardedDriverCall (guarded_call.h), which
// turns any of them into a razezi::Failure, so that the start-up and the
// scan cycle treat it as a driver failure.
#pragma once

#include <stdint.h>

// The calling convention of the six operations: 32-bit Windows libraries of
// this kind use __stdcall (the callee pops its arguments); everywhere else
// there is one convention. HVDLL_CDECL (the CMake option
// RAZEZI_HVDLL_CDECL) binds a library built with __cdecl instead.
#if defined(_WIN32) && !defined(_WIN64) && !defined(HVDLL_CDECL)
#define HVDLL_CALL __stdcall
#else
#define HVDLL_CALL
#endif

// The code of the structured exception a library raises to report a failure
// (Windows): customer bit set, severity error.
#define HVDLL_FAILURE_EXCEPTION 0xE048564Cu

#ifdef __cplusplus
extern "C" {
#endif

int32_t HVDLL_CALL DriverOpen(void);
int32_t HVDLL_CALL DriverReadScan(int32_t channel, const float** data);
int32_t HVDLL_CALL DriverSetScanTime(int32_t milliseconds);
int32_t HVDLL_CALL DriverClose(void);
int32_t HVDLL_CALL DriverConfigure(int32_t a, int32_t b, int32_t c);
int32_t HVDLL_CALL DriverSetMode(int32_t mode);

#ifdef __cplusplus
}
#endif
