// The file lock as LockFileEx: tied to the handle that took it, so the
// system drops it when that handle closes, the process's death included.
// Locks of Windows are mandatory for the bytes they cover: the lock covers
// one byte far beyond any record file's end, where it keeps nobody from
// reading or writing the file's data, this process's own writer included.
#include <windows.h>

#include <utility>

#include "platform/file_lock.h"
#include "platform/io_error.h"
#include "platform/wide_text.h"

namespace razezi {
namespace {

constexpr DWORD LockedByteHigh = 0x7FFFFFFF;
constexpr DWORD LockedByteLow = 0xFFFFFFFE;

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Read access is enough to lock, and opens a file its owner may only read.
// Every sharing is granted, so that the file can still be written, renamed
// and deleted through the lock's own rules alone.
HANDLE OpenToLock(const std::string& path, DWORD creation) {
  return ::CreateFileW(Widened(path).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, creation,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// 0 when taken, ERROR_LOCK_VIOLATION when another handle holds a
// conflicting lock, or the system error.
int Lock(HANDLE handle, DWORD flags) {
  OVERLAPPED at{};
  at.Offset = LockedByteLow;
  at.OffsetHigh = LockedByteHigh;
  if (::LockFileEx(handle, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return 0;
  return static_cast<int>(::GetLastError());
}

}  // namespace

std::optional<FileLock> FileLock::TryTake(const std::string& path) {
  const HANDLE opened = OpenToLock(path, OPEN_ALWAYS);
  if (opened == INVALID_HANDLE_VALUE) throw SystemIoError(static_cast<int>(::GetLastError()));
  // Owns the handle from here on, and closes it should the lock fail.
  FileLock owner(reinterpret_cast<std::intptr_t>(opened));
  const int error = Lock(opened, LOCKFILE_EXCLUSIVE_LOCK);
  if (error == ERROR_LOCK_VIOLATION) return std::nullopt;
  if (error != 0) throw SystemIoError(error);
  return owner;
}

void FileLock::release() noexcept {
  if (handle_ == NoHandle) return;
  // Closing the handle drops its lock, whatever else CloseHandle reports.
  ::CloseHandle(Handle(std::exchange(handle_, NoHandle)));
}

bool LockedElsewhere(const std::string& path) {
  const HANDLE opened = OpenToLock(path, OPEN_EXISTING);
  if (opened == INVALID_HANDLE_VALUE) return false;
  // A shared lock conflicts with the exclusive one only; it goes with the
  // handle.
  const bool locked = Lock(opened, 0) == ERROR_LOCK_VIOLATION;
  ::CloseHandle(opened);
  return locked;
}

}  // namespace razezi
