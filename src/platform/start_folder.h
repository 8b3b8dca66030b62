#pragma once

namespace razezi {

// File > Save writes "spectrum.dat" into the current folder. The Windows
// Start menu starts a program in its installation folder, where a standard
// user may not write (the 64-bit program's Save fails) or where Windows
// redirects the writes to a folder the user never finds. Called by the
// window's entry before anything is saved:
// - Windows: when the current folder is the folder of the program's own
//   executable, the program moves to the user's Documents\RaZezi, made when
//   missing; started anywhere else, it stays there.
// - POSIX: it stays; a desktop starts a program in the user's home folder.
// Raises IoError "Cannot change to folder <folder>: <reason>" when that
// folder cannot be made or entered.
void LeaveTheInstallationFolder();

}  // namespace razezi
