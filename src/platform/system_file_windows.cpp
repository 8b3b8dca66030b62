/*
 * Implements SystemFile on Windows handles kept in handle_ as an integer; paths are widened from
 * UTF-8, and each operation returns or raises the GetLastError number. Creation refuses read-only
 * files before CreateFileW is called. Reads pass their offset with each call so that threads share
 * no position, and transfers are cut into calls of at most MaxChunk bytes, a write doing one call
 * and leaving any rest to its caller.
 */
#include <windows.h>

#include <algorithm>

#include "platform/io_error.h"
#include "platform/system_file.h"
#include "platform/wide_text.h"

namespace razezi {
namespace {

// Closed (-1) has the same bits as INVALID_HANDLE_VALUE, and the integer round-trips through
// reinterpret_cast.
HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

int LastError() { return static_cast<int>(::GetLastError()); }

// One call moves at most this much: the calls count in 32 bits.
constexpr std::size_t MaxChunk = std::size_t{1} << 30;

}  // namespace

SystemFile SystemFile::CreateForWriting(const std::string& path, IfExists ifExists) {
  const std::wstring wide = Widened(path);
  // The read-only attribute holds for every user, administrators included,
  // who could otherwise open the file regardless.
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  // Folders and missing paths go on to CreateFileW, which reports its own error.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
      (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    throw SystemIoError(ERROR_ACCESS_DENIED);
  }
  // CREATE_ALWAYS empties an existing file; CREATE_NEW fails when one exists.
  const DWORD creation = ifExists == IfExists::Replace ? CREATE_ALWAYS : CREATE_NEW;
  // Only readers may share the file while it is open for writing.
  const HANDLE opened = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      creation, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) throw SystemIoError(LastError());
  return SystemFile(reinterpret_cast<std::intptr_t>(opened));
}

SystemFile SystemFile::OpenForReading(const std::string& path) {
  // A folder is refused by the call itself ("access denied"). Sharing the
  // writes lets a series still being recorded be read.
  const HANDLE opened = ::CreateFileW(Widened(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) throw SystemIoError(LastError());
  return SystemFile(reinterpret_cast<std::intptr_t>(opened));
}

std::ptrdiff_t SystemFile::writeOnce(const void* data, std::size_t size, int& error) noexcept {
  if (!isOpen()) {
    error = ERROR_INVALID_HANDLE;
    return -1;
  }
  DWORD written = 0;
  // A size above MaxChunk writes only the first chunk and returns its count, a short write the
  // caller continues.
  if (!::WriteFile(Handle(handle_), data, static_cast<DWORD>(std::min(size, MaxChunk)), &written,
                   nullptr)) {
    error = LastError();
    return -1;
  }
  return static_cast<std::ptrdiff_t>(written);
}

int SystemFile::truncateTo(std::uint64_t size) noexcept {
  if (!isOpen()) return ERROR_INVALID_HANDLE;
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(size);
  // Moving the pointer to `size` and ending the file there cuts or extends it and leaves the write
  // position at the new end.
  if (!::SetFilePointerEx(Handle(handle_), at, nullptr, FILE_BEGIN) ||
      !::SetEndOfFile(Handle(handle_))) {
    return LastError();
  }
  return 0;
}

int SystemFile::sync() noexcept {
  if (!isOpen()) return ERROR_INVALID_HANDLE;
  return ::FlushFileBuffers(Handle(handle_)) ? 0 : LastError();
}

std::uint64_t SystemFile::length() const {
  if (!isOpen()) throw SystemIoError(ERROR_INVALID_HANDLE);
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(Handle(handle_), &size)) throw SystemIoError(LastError());
  return static_cast<std::uint64_t>(size.QuadPart);
}

void SystemFile::readAt(std::uint64_t offset, void* out, std::size_t size) const {
  if (!isOpen()) throw SystemIoError(ERROR_INVALID_HANDLE);
  auto* bytes = static_cast<unsigned char*>(out);
  while (size > 0) {
    // The offset travels with the call, so reads from several threads do
    // not share a position.
    OVERLAPPED at{};
    // The 64-bit offset split into its low and high 32 bits.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!::ReadFile(Handle(handle_), bytes, static_cast<DWORD>(std::min(size, MaxChunk)), &got,
                    &at)) {
      throw SystemIoError(LastError());
    }
    // A read that returns no bytes means the file ended before `size` was reached.
    if (got == 0) throw SystemIoError(ERROR_HANDLE_EOF);
    bytes += got;
    offset += got;
    size -= got;
  }
}

int SystemFile::close() noexcept {
  if (!isOpen()) return ERROR_INVALID_HANDLE;
  // handle_ becomes Closed before CloseHandle runs, so the object counts as closed even when the
  // call fails.
  return ::CloseHandle(Handle(std::exchange(handle_, Closed))) ? 0 : LastError();
}

void EraseFile(const std::string& path) {
  if (!::DeleteFileW(Widened(path).c_str())) throw SystemIoError(LastError());
}

}  // namespace razezi
