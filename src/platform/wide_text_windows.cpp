/*
 * Converts text between UTF-8 and UTF-16 with the system's conversion calls, each in two passes:
 * one measures the result, the next fills a string of exactly that size. Oversized input and every
 * failed call throw SystemIoError with the system's error code.
 */
#include <windows.h>

#include <climits>

#include "platform/io_error.h"
#include "platform/wide_text.h"

namespace razezi {
namespace {

// The system calls count in int, so a larger size is refused rather than cut short by the cast.
int Length(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) throw SystemIoError(ERROR_BUFFER_OVERFLOW);
  return static_cast<int>(size);
}

}  // namespace

std::wstring Widened(std::string_view text) {
  // Empty text returns at once, as a count of 0 below is treated as a failure.
  if (text.empty()) return {};
  const int length = Length(text.size());
  // MB_ERR_INVALID_CHARS makes invalid UTF-8 fail here instead of being replaced.
  const int needed =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (needed <= 0) throw SystemIoError(static_cast<int>(::GetLastError()));
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(),
                            needed) != needed) {
    throw SystemIoError(static_cast<int>(::GetLastError()));
  }
  return wide;
}

std::string Narrowed(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = Length(text.size());
  const int needed =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) throw SystemIoError(static_cast<int>(::GetLastError()));
  std::string narrow(static_cast<std::size_t>(needed), '\0');
  if (::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), needed, nullptr,
                            nullptr) != needed) {
    throw SystemIoError(static_cast<int>(::GetLastError()));
  }
  return narrow;
}

}  // namespace razezi
