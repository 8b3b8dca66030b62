#pragma once

#include <string>

namespace razezi::test {

// What a shell command prints, its standard output and error together, for
// the tests that run a reader no one here wrote (Python, Node.js) over our
// files. POSIX only.
std::string CommandOutput(const std::string& command);

}  // namespace razezi::test
