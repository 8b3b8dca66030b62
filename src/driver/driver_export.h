#pragma once

#include <string>

namespace razezi {

// The address of `name` among the exports of the loaded driver library, or
// null when it has no such export: beyond its six operations, what a library
// offers is looked up while the program runs, so that a maker's library
// without it still loads.
void* FindDriverExport(const char* name);

// What the loaded driver library says it drives ("Virtual instrument",
// "Replay of run.EP1"); empty when it does not say (the maker's library).
std::string ExportedInstrumentName();

}  // namespace razezi
