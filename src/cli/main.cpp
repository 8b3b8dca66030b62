// razezi-ep: the episodic record files from a shell, without the window.
// The commands register themselves (command.h); this only hands over.
#include <unistd.h>

#include <csignal>
#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "platform/file_size_limit.h"

int main(int argc, char** argv) {
  // A reader of our output that goes away must not end a recording before the
  // instrument is shut down: a failed write to stdout is harmless.
  std::signal(SIGPIPE, SIG_IGN);
  razezi::LetWritesPastTheFileSizeLimitFail();
  const std::vector<std::string_view> arguments(argv, argv + argc);
  try {
    return razezi::cli::Dispatch(arguments, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
  } catch (const std::exception& failure) {
    std::cerr << razezi::cli::ToolName << ": " << failure.what() << '\n';
    return razezi::cli::ExitFailure;
  }
}
