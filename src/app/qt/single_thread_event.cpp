/*
 * Waits by sleeping the full timeout unless already set.
 */
#include "app/qt/single_thread_event.h"

#include <chrono>
#include <thread>

void SingleThreadEvent::wait(std::uint32_t ms) {
  if (set_) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
