#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>

#include <cstring>

#include "platform/failure.h"
#include "platform/number_locale.h"

namespace razezi {
namespace {

locale_t CLocale() {
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t{});
  if (c == locale_t{}) {
    throw Failure("Unable to set up number conversion");
  }
  return c;
}

}  // namespace

long double CLocaleTextToLongDouble(const char* text, char** end) {
  return ::strtold_l(text, end, CLocale());
}

char UserDecimalSeparator() {
  // A locale object of its own: the process locale stays "C", which the
  // number conversions rely on.
  const locale_t user = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return '.';
  const char* radix = ::nl_langinfo_l(RADIXCHAR, user);
  const char separator =
      radix != nullptr && std::strlen(radix) == 1 && static_cast<unsigned char>(radix[0]) < 0x80
          ? radix[0]
          : '.';
  ::freelocale(user);
  return separator;
}

}  // namespace razezi
