#include <csignal>

#include "platform/file_size_limit.h"

namespace razezi {

// Ignored, SIGXFSZ leaves the write to fail with EFBIG, or to write what
// still fits and return the shorter count.
void LetWritesPastTheFileSizeLimitFail() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace razezi
