#include <cfenv>

#include "core/floating_point_environment.h"

namespace razezi {

void SetFloatingPointEnvironment() {
  // feholdexcept clears the flags and masks every exception of both units,
  // the x87 and SSE's MXCSR, where float and double arithmetic runs.
  std::fenv_t previous;
  std::feholdexcept(&previous);
  std::fesetround(FE_TONEAREST);
  // long double runs on the x87 unit, whose precision field has no portable
  // setter: 0x133F, all six masks, 64-bit significand, rounding to nearest.
  // This runtime's own reset of the unit (_fpreset, fninit) gives 0x037F,
  // which differs only in the infinity control bit that every x87 unit since
  // the 80387 ignores, so the setting also holds after a reset.
  const unsigned short word = 0x133F;
  __asm__ volatile("fldcw %0" : : "m"(word));
}

}  // namespace razezi
