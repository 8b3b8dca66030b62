#pragma once

namespace razezi {

// The address of `name` among the exports of the loaded driver library, or
// null when it has no such export: beyond its six operations, what a library
// offers is looked up while the program runs, so that a maker's library
// without it still loads.
void* FindDriverExport(const char* name);

}  // namespace razezi
