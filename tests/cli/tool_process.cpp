/*
 * Holds the parts of running razezi-ep that do not depend on the system. RunToEnd starts a
 * ToolProcess, waits for it within a bound and gathers its exit status and output. FileText and
 * SignalName are helpers shared by the tests.
 */
#include "tool_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>

namespace razezi::test {

Finished RunToEnd(const std::filesystem::path& dir, const ToolOptions& options,
                  std::chrono::milliseconds bound, const std::filesystem::path& program) {
  ToolProcess tool(dir, options, program);
  const std::optional<int> status = tool.awaitEnd(bound);
  // On a timeout, awaitEnd gives nothing and the default Finished is returned, with status -1. The
  // ToolProcess going out of scope then kills the process.
  if (!status) {
    ADD_FAILURE() << "razezi-ep did not end";
    return {};
  }
  return {ExitStatus(*status), tool.out(), tool.err()};
}

std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // When the file is missing the stream fails and the iterator range is empty, so the result is
  // "".
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string SignalName(int number) {
  switch (number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      // Other numbers get a generic name, so 9 gives "signal9".
      return "signal" + std::to_string(number);
  }
}

}  // namespace razezi::test
