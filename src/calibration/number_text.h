#pragma once

#include <string>

namespace razezi {

// Fixed form: at least `width` characters (blank-padded on the left, never
// cut), `decimals` digits after a "." whatever the locale, ties rounded away
// from zero; exponent layout outside 2^-116 .. 6.646e35. "+Inf", "-Inf", "Nan".
std::string FloatFixedText(int width, int decimals, float value);

// Scientific form: two blanks, then four significant digits with
// `decimalSeparator`, "E", a sign and at least three exponent digits, ties
// rounded away from zero. "INF", "-INF", "NAN"; zero of either sign
// "0.000E+000".
std::string ScientificText(float value, char decimalSeparator);

}  // namespace razezi
