#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace razezi {

// The exclusive advisory lock on one file, held from an open of its own
// while this object lives and released by the system when the process ends,
// however it ends. Advisory: it keeps out only those who ask for the same
// lock, and it keeps nobody from reading or writing the file.
class FileLock {
public:
  FileLock() = default;
  ~FileLock() { release(); }
  FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, NoHandle)) {}
  FileLock& operator=(FileLock&& other) noexcept {
    if (this != &other) {
      release();
      handle_ = std::exchange(other.handle_, NoHandle);
    }
    return *this;
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock of `path` without waiting, creating the file empty when it
  // is missing: nothing when another open holds it, this process's own
  // included. Raises the IoError of a file that cannot be opened.
  static std::optional<FileLock> TryTake(const std::string& path);

  bool held() const { return handle_ != NoHandle; }
  void release() noexcept;

private:
  static constexpr std::intptr_t NoHandle = -1;
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}

  // The system's handle of the open that holds the lock.
  std::intptr_t handle_ = NoHandle;
};

// True while some open holds the lock of `path`; false for a file that is
// missing or cannot be opened, which nobody is writing through the lock.
bool LockedElsewhere(const std::string& path);

}  // namespace razezi
