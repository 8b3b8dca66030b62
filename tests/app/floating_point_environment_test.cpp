#include "core/floating_point_environment.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "core/lifecycle.h"
#include "test_rig.h"

#if defined(__x86_64__) && __has_include(<fpu_control.h>)
#include <fpu_control.h>
#include <xmmintrin.h>
#define RAZEZI_TEST_X86_64 1
#endif

#if defined(_WIN32) && (defined(__x86_64__) || defined(__i386__))
#define RAZEZI_TEST_WINDOWS_X87 1
#endif

namespace razezi::test {
namespace {

#ifdef RAZEZI_TEST_WINDOWS_X87
// The Windows runtime has no fpu_control.h; the unit's own instructions.
unsigned short X87ControlWord() {
  unsigned short word = 0;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

void SetX87ControlWord(unsigned short word) { __asm__ volatile("fldcw %0" : : "m"(word)); }
#endif

// Leaves the process as every other test expects it.
class FloatingPointEnvironment : public ::testing::Test {
protected:
  void SetUp() override { std::fegetenv(&saved_); }
  void TearDown() override { std::fesetenv(&saved_); }

  // What the runtime might have left: traps on, another rounding, and on
  // x86-64 a shorter x87 precision.
  static void Disturb() {
#ifdef __GLIBC__
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
#endif
    std::fesetround(FE_UPWARD);
#ifdef RAZEZI_TEST_X86_64
    fpu_control_t word;
    _FPU_GETCW(word);
    word = static_cast<fpu_control_t>((word & ~_FPU_EXTENDED) | _FPU_DOUBLE);
    _FPU_SETCW(word);
#endif
#ifdef RAZEZI_TEST_WINDOWS_X87
    SetX87ControlWord(0x027F);  // 53-bit significand, as Windows starts a 64-bit program
#endif
  }

  static void ExpectMaskedExtendedNearest() {
#ifdef __GLIBC__
    EXPECT_EQ(fegetexcept(), 0);
#endif
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
#ifdef RAZEZI_TEST_X86_64
    fpu_control_t word;
    _FPU_GETCW(word);
    EXPECT_EQ(word & ~_FPU_RESERVED, 0x033F);    // all six masks, 64-bit significand, nearest
    EXPECT_EQ(_mm_getcsr() & 0x7F80u, 0x1F80u);  // SSE: all six masks, nearest
#endif
#ifdef RAZEZI_TEST_WINDOWS_X87
    EXPECT_EQ(X87ControlWord() & 0x0F3F, 0x033F);  // all six masks, 64-bit significand, nearest
#endif
  }

private:
  std::fenv_t saved_;
};

TEST_F(FloatingPointEnvironment, MasksEverythingWithExtendedPrecisionAndNearestRounding) {
  Disturb();
  SetFloatingPointEnvironment();
  ExpectMaskedExtendedNearest();

  volatile double zero = 0.0;
  EXPECT_TRUE(std::isnan(zero / zero));
  EXPECT_TRUE(std::isinf(1.0 / zero));
}

TEST_F(FloatingPointEnvironment, IsSetByTheStartUp) {
  TestRig rig;
  Disturb();
  OpenSpectrometer(rig.unit);
  ExpectMaskedExtendedNearest();
}

}  // namespace
}  // namespace razezi::test
