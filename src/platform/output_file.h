#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/system_file.h"

namespace razezi {

// A file the program writes, written without a buffer of the program's
// own. Every failure raises the IoError of its system error, except where a
// member says otherwise.
class OutputFile {
public:
  // Closed without a check when it goes: whatever was written is in the
  // file already.
  OutputFile() = default;

  // Creates `path` empty, or empties it, for writing; others may read it
  // meanwhile. A file marked read-only is refused with "File access
  // denied", also for a process that could write it regardless. With
  // IfExists::Refuse an existing file is left as it is and the creation
  // fails.
  static OutputFile Create(const std::string& path, IfExists ifExists = IfExists::Replace);

  bool isOpen() const { return file_.isOpen(); }

  // Writes all of `size` bytes, in as many writes as the system needs.
  void writeAll(const void* data, std::size_t size);
  // One write of `size` bytes: the number written, which may be short, or
  // -1 with `error` set. Raises nothing.
  std::ptrdiff_t writeOnce(const void* data, std::size_t size, int& error) noexcept {
    return file_.writeOnce(data, size, error);
  }
  // Cuts the file to `size` bytes and puts the write position there; returns
  // the system error or 0. Raises nothing.
  int truncateTo(std::uint64_t size) noexcept { return file_.truncateTo(size); }
  // Hands the file's data to the disk.
  void sync();
  void close();

private:
  explicit OutputFile(SystemFile file) : file_(std::move(file)) {}
  SystemFile file_;
};

}  // namespace razezi
