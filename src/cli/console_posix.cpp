/*
 * Keeps argv as given, ignores SIGPIPE so writing to a closed pipe only fails, and asks isatty
 * about stderr.
 */
#include <unistd.h>

#include <csignal>

#include "cli/console.h"

namespace razezi::cli {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void PrepareStandardStreams() { std::signal(SIGPIPE, SIG_IGN); }

bool ErrorStreamIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace razezi::cli
