// Both number text forms on any single, width and decimals, against the
// exact reference computed from the single's full decimal expansion.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calibration/number_text.h"
#include "exact_reference.h"

namespace {

void Same(const std::string& ours, const std::string& reference, std::uint32_t bits) {
  if (ours != reference) {
    std::fprintf(stderr, "0x%08x: \"%s\" but exactly \"%s\"\n", bits, ours.c_str(),
                 reference.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  std::uint32_t bits = 0;
  std::memcpy(&bits, data, sizeof bits);
  const float value = std::bit_cast<float>(bits);
  // The widths and decimals the program uses and their neighbours.
  const int width = data[4] % 20;
  const int decimals = static_cast<int>(data[5] % 18) - 2;
  const char separator = (data[5] & 0x80) != 0 ? ',' : '.';

  Same(razezi::FloatFixedText(width, decimals, value),
       razezi::testing::ReferenceFixedText(width, decimals, value), bits);
  Same(razezi::ScientificText(value, separator),
       razezi::testing::ReferenceScientificText(value, separator), bits);
  return 0;
}
