#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "platform/manual_reset_event.h"

// StopEvent: an unnamed manual-reset event of the system.
class Win32Event final : public razezi::ManualResetEvent {
public:
  // Null when the system cannot create one.
  static std::unique_ptr<Win32Event> Create();
  ~Win32Event() override;
  Win32Event(const Win32Event&) = delete;
  Win32Event& operator=(const Win32Event&) = delete;

  void set() override { SetEvent(handle_); }
  void reset() override { ResetEvent(handle_); }
  void wait(std::uint32_t ms) override { WaitForSingleObject(handle_, ms); }

private:
  explicit Win32Event(HANDLE handle) : handle_(handle) {}

  HANDLE handle_;
};
