/*
 * Windows reading and atomic replacement of whole files. The new bytes go to a fresh file beside
 * the target and are flushed to disk. MoveFileExW then puts that file over the target, retrying
 * while another handle briefly holds the target open. Handle closes whatever it still owns when it
 * goes.
 */
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/file_replacement.h"
#include "platform/io_error.h"

namespace razezi {
namespace {

class Handle {
public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (isOpen()) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return handle_; }
  bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Ownership is given up first, so the destructor never closes the handle a second time, even
  // when CloseHandle fails.
  bool close() { return ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }

private:
  HANDLE handle_;
};

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a DWORD length, so larger text goes out in 1 GiB pieces.
    constexpr std::size_t MaxChunk = std::size_t{1} << 30;
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), static_cast<DWORD>(std::min(bytes.size(), MaxChunk)),
                     &written, nullptr) ||
        written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

// Moves `from` over `to`. Windows refuses to replace a file that any
// handle holds open, whatever it shares (Wine even when it shares deletion):
// a program reading the file, the user's script or our own `info` reading a
// description, makes a replacement fail for the moment it reads. Such a
// refusal is retried for about a second; a file held for longer, or
// refused for good, fails after that.
bool MoveOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  constexpr int Attempts = 40;
  constexpr DWORD PauseMs = 25;
  // There are 40 attempts with 25 ms pauses between them: 39 pauses, about 975 ms before the last
  // try.
  for (int attempt = 1;; ++attempt) {
    if (::MoveFileExW(from.c_str(), to.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    const DWORD error = ::GetLastError();
    if (attempt == Attempts || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) {
      return false;
    }
    ::Sleep(PauseMs);
  }
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
  // Every sharing is granted, so this read never keeps another program from writing, renaming or
  // deleting the file.
  Handle opened(::CreateFileW(file.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!opened.isOpen()) {
    const DWORD error = ::GetLastError();
    // A missing file and a missing folder both mean there is no file yet.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return std::nullopt;
    }
    throw SystemIoError(static_cast<int>(error));
  }
  std::string bytes;
  char buffer[4096];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(opened.get(), buffer, sizeof buffer, &got, nullptr)) {
      throw SystemIoError(static_cast<int>(::GetLastError()));
    }
    if (got == 0) {
      break;
    }
    bytes.append(buffer, got);
  }
  return bytes;
}

bool MayReplaceFile(const std::filesystem::path& file) {
  const DWORD attributes = ::GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    return false;
  }
  // Opening for writing tests whether the process may write the file; the handle closes again at
  // once.
  const Handle writable(::CreateFileW(file.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return writable.isOpen();
}

bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::path temporary;
  HANDLE created = INVALID_HANDLE_VALUE;
  // The name is the target's name plus ".tmp<process id>-<attempt>". CREATE_NEW fails with
  // ERROR_FILE_EXISTS while that name is taken, and the next attempt tries another name.
  for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = file;
    temporary +=
        L".tmp" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(attempt);
    // Share mode 0 keeps any other handle off the new file while this one is open.
    created = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
      return false;
    }
  }
  Handle written(created);
  if (!written.isOpen()) {
    return false;
  }
  // The own handle is closed before the move so that it does not hold the file; the short circuit
  // skips every later step after the first failure.
  const bool replaced = WriteAll(written.get(), bytes) && ::FlushFileBuffers(written.get()) &&
                        written.close() && MoveOver(temporary, file);
  if (!replaced) {
    // After an early failure the handle is still open, and it closes here so that DeleteFileW can
    // remove the new file.
    if (written.isOpen()) {
      written.close();
    }
    ::DeleteFileW(temporary.c_str());
  }
  return replaced;
}

}  // namespace razezi
