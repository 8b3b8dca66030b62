#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

namespace razezi {

// Text converts to, and coefficients are computed in, the 80-bit extended
// format with its 64-bit significand (the x87 format, which has no fused
// operations); another long double would change the last digits.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the 80-bit extended format");

// Blanks, optional sign, digits with an optional decimal separator ("." or
// `decimalSeparator`), optional exponent, blanks; nothing else. Correctly
// rounded to extended precision. Raises ConversionError
// "'<text>' is not a valid floating point value", also for a value beyond the
// extended range.
long double FloatFromText(std::string_view text, char decimalSeparator);

// FloatFromText rounded to single. A value beyond the single range is
// refused as a text that is no number is, with the same ConversionError:
// it would become an infinity, which no coefficient may be.
float SingleFromText(std::string_view text, char decimalSeparator);

// Leading blanks, optional sign, decimal digits or a hexadecimal number after
// "$", "0x", "0X", "x" or "X"; no trailing blank; 32-bit signed range. Raises
// ConversionError "''<text>'' is not a valid integer value".
std::int32_t IntegerFromText(std::string_view text);

// Rounds to the nearest single; a magnitude beyond the single range becomes an
// infinity of its sign, as the masked overflow of the hardware would give.
float RoundToSingle(long double value);

}  // namespace razezi
