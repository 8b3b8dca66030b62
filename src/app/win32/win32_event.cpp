/*
 * Creates and owns an unnamed system event handle, closing it when the Win32Event is destroyed.
 */
#include "app/win32/win32_event.h"

std::unique_ptr<Win32Event> Win32Event::Create() {
  // Default security, manual reset, not set.
  HANDLE handle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (handle == nullptr) return nullptr;
  return std::unique_ptr<Win32Event>(new Win32Event(handle));
}

Win32Event::~Win32Event() { CloseHandle(handle_); }
