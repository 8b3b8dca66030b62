#include "platform/file_size_limit.h"

namespace razezi {

// Windows has no such signal: a write past a quota simply fails.
void LetWritesPastTheFileSizeLimitFail() {}

}  // namespace razezi
