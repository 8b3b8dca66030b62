/*
 * Writes the prefixed message to stderr in one unchecked write, then throws the bare message as
 * std::runtime_error.
 */
#include "complaint.h"

#include <unistd.h>

#include <stdexcept>

namespace razezi::sim {

void Complain(const std::string& message) {
  const std::string line = "virtual instrument: " + message + "\n";
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
  throw std::runtime_error(message);
}

}  // namespace razezi::sim
