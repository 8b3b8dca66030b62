#include <windows.h>

#include <cstdlib>

#include "platform/number_locale.h"

namespace razezi {

long double CLocaleTextToLongDouble(const char* text, char** end) {
  // The runtime's own conversion (MinGW-w64's, correctly rounded to the
  // 64-bit significand) follows the process locale, which the program
  // never changes from "C".
  return std::strtold(text, end);
}

char UserDecimalSeparator() {
  wchar_t separator[8] = {};
  const int length = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator,
                                       static_cast<int>(sizeof separator / sizeof separator[0]));
  // The length counts the terminating null.
  return length == 2 && separator[0] > 0 && separator[0] < 0x80 ? static_cast<char>(separator[0])
                                                                : '.';
}

}  // namespace razezi
