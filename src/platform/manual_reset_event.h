#pragma once

#include <cstdint>

namespace razezi {

// A manual-reset event: once set it stays set until reset.
class ManualResetEvent {
public:
  virtual ~ManualResetEvent() = default;
  virtual void set() = 0;
  virtual void reset() = 0;
  // Returns when the event is set or after `ms` milliseconds, whichever
  // comes first; the caller does not learn which.
  virtual void wait(std::uint32_t ms) = 0;
};

}  // namespace razezi
