#pragma once

#include <sys/types.h>

#include <cstddef>

namespace razezi {

// Test seam of the POSIX files: the call every write of a SystemFile goes
// through, write(2) unless a test puts a function here that fails as a
// broken disk does. nullptr restores write(2).
using WriteCall = ssize_t (*)(int fd, const void* data, std::size_t size);
void SetWriteCallForTesting(WriteCall call) noexcept;

}  // namespace razezi
