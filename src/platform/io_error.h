#pragma once

#include "platform/failure.h"

namespace razezi {

// The input/output failure for the system error `error`, carrying the
// runtime's text for it: "File access denied", "File not found", "Disk
// full", "Too many open files", "Invalid filename", otherwise
// "I/O error <number>".
IoError SystemIoError(int error);

}  // namespace razezi
