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
// Failures: the library is C++ inside, and a call may end in a C++ exception
// instead of a result. The virtual instrument (libhvdll.so built from sim/)
// reports a failed open this way: DriverOpen throws std::runtime_error. The
// binding (linked_driver.cpp) turns any exception coming out of the library
// into a razezi::Failure, so that the start-up treats it as a driver failure.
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
