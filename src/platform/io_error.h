#pragma once

#include "platform/failure.h"

namespace razezi {

// The input/output failure for the system error `error` (errno, or
// GetLastError() on Windows), carrying the runtime's text for it: "File
// access denied", "File not found", "Too many open files", "Invalid
// filename", "Disk full", otherwise "I/O error <number>".
IoError SystemIoError(int error);

// A write that stored fewer bytes than asked without an error: the device
// is full, on every system.
inline IoError DiskFullError() { return IoError("Disk full"); }

// The system's error for a full device (ENOSPC, or ERROR_DISK_FULL on
// Windows), for a short write that has to be told by its number.
int DiskFullSystemError() noexcept;

}  // namespace razezi
