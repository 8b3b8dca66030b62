#pragma once

#include <string>

namespace razezi::sim {

// Fails the operation under way with `message` (std::runtime_error), which
// also goes to stderr as "virtual instrument: <message>": the program answers
// a failing instrument with its own fixed texts, and a mistyped path must not
// look like broken hardware to whoever set up the demonstration.
[[noreturn]] void Complain(const std::string& message);

}  // namespace razezi::sim
