#pragma once

#include <sys/types.h>
#include <cstddef>
#include <string>
#include <utility>

#include "platform/file_descriptor.h"

namespace razezi {

// What creating a file does to one of that name.
enum class IfExists { Replace, Refuse };

// A file the program writes, held by its descriptor and written without a
// buffer of the program's own. Every failure raises the IoError of its
// system error, except where a member says otherwise.
class OutputFile {
public:
  // Closed without a check when it goes: whatever was written is in the
  // file already.
  OutputFile() = default;

  // Creates `path` empty, or empties it, for writing; others may read it
  // meanwhile. A file without any write permission counts as read-only and
  // is refused with "File access denied", also for a process that could
  // write it regardless. With IfExists::Refuse an existing file is left as
  // it is and the creation fails.
  static OutputFile Create(const std::string& path, IfExists ifExists = IfExists::Replace);

  bool isOpen() const { return fd_.isOpen(); }

  // Writes all of `size` bytes, in as many writes as the system needs.
  void writeAll(const void* data, std::size_t size);
  // One write of `size` bytes: the number written, which may be short, or
  // -1 with `error` set. Raises nothing.
  ssize_t writeOnce(const void* data, std::size_t size, int& error) noexcept;
  // Cuts the file to `size` bytes and puts the write position there; returns
  // the system error or 0. Raises nothing.
  int truncateTo(off_t size) noexcept;
  // Hands the file's data to the disk.
  void sync();
  void close();

private:
  explicit OutputFile(FileDescriptor fd) : fd_(std::move(fd)) {}
  FileDescriptor fd_;
};

// Removes a file the program created.
void EraseFile(const std::string& path);

// Test seam: the call every write of an OutputFile goes through, write(2)
// unless a test puts a function here that fails as a broken disk does.
// nullptr restores write(2).
using WriteCall = ssize_t (*)(int fd, const void* data, std::size_t size);
void SetWriteCallForTesting(WriteCall call) noexcept;

}  // namespace razezi
