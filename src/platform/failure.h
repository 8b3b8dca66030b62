#pragma once

#include <stdexcept>
#include <string>

namespace razezi {

// Every failure the program raises carries the text shown to the user.
class Failure : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Text that is not a number of the expected form.
class ConversionError : public Failure {
public:
  using Failure::Failure;
};

// A file operation that failed; the message is the system's text for it.
class IoError : public Failure {
public:
  using Failure::Failure;
};

// An invalid floating-point operation: the start-up and the scan cycle end
// quietly on it instead of reporting a hardware problem.
class InvalidFloatOperation : public Failure {
public:
  using Failure::Failure;
};

}  // namespace razezi
