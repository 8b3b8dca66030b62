#pragma once

// What the system's locales have to do with numbers.
namespace razezi {

// The C library's correctly rounded conversion of a decimal text to long
// double, under the "C" rules whatever the process locale is: the user's
// separator must never change how the digits are read. As strtold: `end`
// gets where the number stopped, an overflow gives an infinity.
long double CLocaleTextToLongDouble(const char* text, char** end);

// The decimal separator of the user's settings (POSIX: the numeric locale
// of LC_ALL, LC_NUMERIC, LANG; Windows: the user's regional format), '.'
// when it is no single ASCII character.
char UserDecimalSeparator();

}  // namespace razezi
