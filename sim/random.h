#pragma once

#include <cstdint>

namespace razezi::sim {

// A small generator of our own rather than <random>'s distributions, whose
// output differs between standard libraries: a seed must name the same noise
// wherever the instrument is built.
class Random {
public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  // Uniform on [0, 1).
  double Uniform();
  // Standard normal deviate.
  double Normal();

private:
  std::uint64_t Next();

  std::uint64_t state_;
  double spareNormal_ = 0.0;
  bool haveSpare_ = false;
};

}  // namespace razezi::sim
