#include "random.h"

#include <cmath>
#include <numbers>

namespace razezi::sim {

// splitmix64: every seed, 0 included, gives a full-period stream.
std::uint64_t Random::Next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

double Random::Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

// Box-Muller, keeping the second deviate of each pair for the next call.
double Random::Normal() {
  if (haveSpare_) {
    haveSpare_ = false;
    return spareNormal_;
  }
  const double radius = std::sqrt(-2.0 * std::log(1.0 - Uniform()));  // 1 - u is in (0, 1]
  const double angle = 2.0 * std::numbers::pi * Uniform();
  spareNormal_ = radius * std::sin(angle);
  haveSpare_ = true;
  return radius * std::cos(angle);
}

}  // namespace razezi::sim
