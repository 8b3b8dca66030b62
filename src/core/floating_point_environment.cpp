#include "core/floating_point_environment.h"

#include <cfenv>

#if __has_include(<fpu_control.h>) && (defined(__x86_64__) || defined(__i386__))
#include <fpu_control.h>
#define RAZEZI_HAS_X87_CONTROL_WORD 1
#endif

namespace razezi {

void SetFloatingPointEnvironment() {
  // feholdexcept clears the flags and puts the unit in non-stop mode; on
  // x86-64 it masks both the x87 and the SSE exceptions.
  std::fenv_t previous;
  std::feholdexcept(&previous);
  std::fesetround(FE_TONEAREST);
#ifdef RAZEZI_HAS_X87_CONTROL_WORD
  // The precision field has no portable setter; long double arithmetic keeps
  // its 64-bit significand only while it says "extended".
  fpu_control_t word = _FPU_MASK_IM | _FPU_MASK_DM | _FPU_MASK_ZM | _FPU_MASK_OM | _FPU_MASK_UM |
                       _FPU_MASK_PM | _FPU_EXTENDED | _FPU_RC_NEAREST;
  _FPU_SETCW(word);
#endif
}

}  // namespace razezi
