#include <windows.h>
// After windows.h, on which it builds.
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "cli/console.h"
#include "platform/wide_text.h"

namespace razezi::cli {

std::vector<std::string> ProgramArguments(int, char**) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                            "CommandLineToArgvW");
  }
  std::vector<std::string> arguments;
  try {
    for (int i = 0; i < count; ++i) arguments.push_back(Narrowed(wide[i]));
  } catch (...) {
    ::LocalFree(wide);
    throw;
  }
  ::LocalFree(wide);
  return arguments;
}

namespace {

UINT PreviousOutputCodePage = 0;

// The code page belongs to the console, which outlives the program.
void RestoreOutputCodePage() { ::SetConsoleOutputCP(PreviousOutputCodePage); }

}  // namespace

// A write to a pipe whose reader went away fails with an error; nothing
// ends the process.
void PrepareStandardStreams() {
  PreviousOutputCodePage = ::GetConsoleOutputCP();
  if (PreviousOutputCodePage != 0 && ::SetConsoleOutputCP(CP_UTF8)) {
    std::atexit(RestoreOutputCodePage);
  }
}

bool ErrorStreamIsTerminal() { return ::_isatty(::_fileno(stderr)) != 0; }

}  // namespace razezi::cli
