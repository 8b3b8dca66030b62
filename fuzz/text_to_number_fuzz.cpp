// Any text given to the two text-to-number conversions: no crash, and every
// accepted text means what its value printed back in the grammar means.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "calibration/text_to_number.h"
#include "platform/failure.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "round trip failed: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the user's decimal separator.
  const char separator = (data[0] & 1) != 0 ? ',' : '.';
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  try {
    const long double value = razezi::FloatFromText(text, separator);
    // 21 significant digits identify every extended value.
    char canonical[64];
    std::snprintf(canonical, sizeof canonical, "%.20Le", value);
    const long double again = razezi::FloatFromText(canonical, separator);
    Check(again == value || (value != value && again != again), "float");
  } catch (const razezi::ConversionError&) {
  }

  try {
    const std::int32_t value = razezi::IntegerFromText(text);
    Check(razezi::IntegerFromText(std::to_string(value)) == value, "integer");
  } catch (const razezi::ConversionError&) {
  }
  return 0;
}
