// razezi-ep: the episodic record files from a shell, without the window.
// The commands register themselves (command.h); this only hands over.
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/console.h"
#include "driver/library_search.h"
#include "platform/file_size_limit.h"

int main(int argc, char** argv) {
  razezi::LimitLibrarySearch();
  razezi::cli::PrepareStandardStreams();
  razezi::LetWritesPastTheFileSizeLimitFail();
  try {
    const std::vector<std::string> texts = razezi::cli::ProgramArguments(argc, argv);
    const std::vector<std::string_view> arguments(texts.begin(), texts.end());
    return razezi::cli::Dispatch(arguments, std::cout, std::cerr,
                                 razezi::cli::ErrorStreamIsTerminal());
  } catch (const std::exception& failure) {
    std::cerr << razezi::cli::ToolName << ": " << failure.what() << '\n';
    return razezi::cli::ExitFailure;
  }
}
