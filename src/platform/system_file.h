#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace razezi {

// What creating a file does to one of that name.
enum class IfExists { Replace, Refuse };

// An open file of the system and the duty to close it: closed when it goes,
// unless closed before. What the system hands out for it (a descriptor, a
// handle) stays inside; the logic sees operations only. Paths are UTF-8.
//
// An error is the system's own number (errno, or GetLastError() on
// Windows), which SystemIoError turns into the runtime's text. Operations
// on a file that is not open fail with the system's number for a bad
// handle.
class SystemFile {
public:
  SystemFile() = default;
  ~SystemFile() { close(); }
  SystemFile(SystemFile&& other) noexcept : handle_(std::exchange(other.handle_, Closed)) {}
  SystemFile& operator=(SystemFile&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = std::exchange(other.handle_, Closed);
    }
    return *this;
  }
  SystemFile(const SystemFile&) = delete;
  SystemFile& operator=(const SystemFile&) = delete;

  // Creates `path` empty, or empties it, for writing at its start; others
  // may read it meanwhile. A file marked read-only (on POSIX: one without
  // any write permission) is refused with the system's "access denied",
  // also for a process that could write it regardless. With
  // IfExists::Refuse an existing file is left as it is and the creation
  // fails. Never waits for a reader, as a named pipe would have it. Raises
  // the IoError of the error.
  static SystemFile CreateForWriting(const std::string& path,
                                     IfExists ifExists = IfExists::Replace);
  // Opens `path` for reading; a folder is refused. Raises the IoError of the
  // error.
  static SystemFile OpenForReading(const std::string& path);

  bool isOpen() const { return handle_ != Closed; }

  // One write at the write position: the number of bytes written, which
  // may be short, or -1 with `error` set. Raises nothing.
  std::ptrdiff_t writeOnce(const void* data, std::size_t size, int& error) noexcept;
  // Cuts the file to `size` bytes and puts the write position there;
  // returns the error or 0. Raises nothing.
  int truncateTo(std::uint64_t size) noexcept;
  // Hands the file's data to the disk (the metadata needed to read it back
  // included); returns the error or 0.
  int sync() noexcept;
  // The file's length in bytes; raises the IoError of the error.
  std::uint64_t length() const;
  // Reads `size` bytes from `offset` without moving any position, from any
  // thread. A file that ends before them raises the IoError of a failed
  // read, any other error its own IoError.
  void readAt(std::uint64_t offset, void* out, std::size_t size) const;
  // Closes now: 0, or the error (the bad-handle one when nothing is open).
  // The file is closed whatever the system reports.
  int close() noexcept;

private:
  static constexpr std::intptr_t Closed = -1;
  explicit SystemFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = Closed;
};

// Removes a file; raises the IoError of the error.
void EraseFile(const std::string& path);

}  // namespace razezi
