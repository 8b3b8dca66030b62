/*
 * Runs the command through popen with standard error merged into standard output, and reads the
 * pipe to its end into one string.
 */
#include "command_output.h"

#include <cstdio>

namespace razezi::test {

std::string CommandOutput(const std::string& command) {
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return "(popen failed)";
  std::string out;
  char buffer[512];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    out.append(buffer, got);
  }
  ::pclose(pipe);
  return out;
}

}  // namespace razezi::test
