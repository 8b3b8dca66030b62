#pragma once

#include <cstdint>
#include <string_view>

namespace razezi {

// Blanks, optional sign, digits with an optional decimal separator ("." or
// `decimalSeparator`), optional exponent, blanks; nothing else. Correctly
// rounded to extended precision. Raises ConversionError
// "'<text>' is not a valid floating point value".
long double FloatFromText(std::string_view text, char decimalSeparator);

// Leading blanks, optional sign, decimal digits or a hexadecimal number after
// "$", "0x", "0X", "x" or "X"; no trailing blank; 32-bit signed range. Raises
// ConversionError "''<text>'' is not a valid integer value".
std::int32_t IntegerFromText(std::string_view text);

}  // namespace razezi
