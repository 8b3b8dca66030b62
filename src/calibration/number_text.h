#pragma once

#include <cstddef>
#include <string>

namespace razezi {

// Fixed form: at least `width` characters (blank-padded on the left, never
// cut), `decimals` digits after a "." whatever the locale, ties rounded away
// from zero on the value's first 18 significant digits, later positions
// shown as "0". Exponent layout ("-1.0E-0036", width at least 10) when
// `decimals` < 0 or outside 2^-116 <= |value| < 2^119. "+Inf", "-Inf", "Nan".
std::string FloatFixedText(int width, int decimals, float value);

// Scientific form: two blanks, then four significant digits with
// `decimalSeparator`, "E", a sign and at least three exponent digits, ties
// rounded away from zero. "INF", "-INF", "NAN"; zero of either sign
// "0.000E+000".
std::string ScientificText(float value, char decimalSeparator);

// The same texts written into a caller's buffer, for writers of large
// tables. Each returns the end of what it wrote; nothing is terminated.
// `out` must hold FloatFixedTextCapacity(width, decimals) characters.
std::size_t FloatFixedTextCapacity(int width, int decimals);
char* WriteFloatFixedText(char* out, int width, int decimals, float value);

// `out` must hold kScientificTextCapacity characters.
inline constexpr std::size_t kScientificTextCapacity = 13;  // "  -1.234E-045"
char* WriteScientificText(char* out, float value, char decimalSeparator);
// The texts of `count` values back to back, at most kScientificTextCapacity
// characters each.
char* WriteScientificTexts(char* out, const float* values, std::size_t count,
                           char decimalSeparator);

}  // namespace razezi
