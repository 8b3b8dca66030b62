#pragma once

#include <string>

namespace razezi::testing {

// The two number text forms computed the slow way, from the exact decimal
// expansion of the single held as a string of digits: an independent model
// to compare the real formatting with.
std::string ReferenceFixedText(int width, int decimals, float value);
std::string ReferenceScientificText(float value, char decimalSeparator);

}  // namespace razezi::testing
