#pragma once

#include <string>
#include <vector>

// What a command-line program needs from the system it starts on.
namespace razezi::cli {

// The program's arguments as UTF-8 texts, the program's name first (on
// Windows taken from the wide command line, so that a path such as
// C:\Users\Zoë\Messdaten survives the code page).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Sets up the standard streams: a reader of the output that goes away must
// not end a recording before the instrument is shut down, so a failed write
// is harmless; on Windows a console shows the program's UTF-8 text.
void PrepareStandardStreams();

// Whether the error stream is a terminal, where progress lines may
// overwrite themselves.
bool ErrorStreamIsTerminal();

}  // namespace razezi::cli
