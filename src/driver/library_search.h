#pragma once

namespace razezi {

// Called first thing by both programs, before any library is loaded by
// name. On Windows such a load then searches the program's own folder and
// the system's folders only, never the current folder or PATH, so that a
// library planted in the folder a program is started from is never loaded
// (the driver itself is loaded by full path from the folders
// ordinal_driver_windows.cpp names). On POSIX nothing is to be done: the
// dynamic loader never searches the current folder, and the driver is
// linked.
void LimitLibrarySearch();

}  // namespace razezi
