#pragma once

namespace razezi {

// Every floating-point exception masked (invalid operations give NaN, division
// by zero and overflow give infinities, nothing traps), extended precision
// where the hardware has it, rounding to nearest. The start-up sets this
// before it touches the driver, so no arithmetic of the program can raise.
void SetFloatingPointEnvironment();

}  // namespace razezi
