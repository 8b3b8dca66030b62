#pragma once

#include <cstdint>

#include "platform/manual_reset_event.h"

// The manual-reset event of a program with a single thread: nothing can set
// it while its one thread waits, so a wait on it that is not set already
// simply sleeps for the whole time.
class SingleThreadEvent final : public razezi::ManualResetEvent {
public:
  void set() override { set_ = true; }
  void reset() override { set_ = false; }
  void wait(std::uint32_t ms) override;

private:
  bool set_ = false;
};
