#pragma once

namespace razezi {

// Under a limit on the size of the files a process may write (`ulimit -f`),
// some systems end the process by a signal at the first write past it: no
// box, no shutdown of the instrument, the record under way lost. Called at
// the start of each program, so that such a write comes back short instead,
// which the file writers already cut back to whole records and report.
void LetWritesPastTheFileSizeLimitFail();

}  // namespace razezi
