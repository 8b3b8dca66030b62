#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "driver/scan.h"
#include "platform/system_file.h"

namespace razezi {

// An episodic record file opened for reading only. Its length is taken when
// it is opened, and again on request only: a series still being recorded
// into it grows it meanwhile, and whoever reads it wants every pass over it
// to see the same records. Reads may come from several threads at once.
// Every failure raises the IoError of its system error.
class RecordReader {
public:
  RecordReader() = default;

  static RecordReader Open(const std::string& path);

  bool isOpen() const { return file_.isOpen(); }
  // The file's length in bytes when it was opened, or at the latest
  // takeLength().
  std::uint64_t length() const { return length_; }
  // Takes the file's length again, as it is now.
  void takeLength();
  // The whole records in that length; a shorter piece after them is none.
  std::uint64_t records() const;
  // The bytes after the last whole record.
  std::uint64_t trailingBytes() const;

  // Reads records first to first + count - 1, which must lie below
  // records(), into `out` as the file holds them. A file cut short since it
  // was opened raises the IoError of a failed read.
  void read(std::uint64_t first, std::uint64_t count, std::byte* out) const;
  // Record `index` decoded, or false when the file held no whole record
  // there when its length was taken.
  bool readRecord(std::uint64_t index, Scan& record) const;
  void close();

private:
  explicit RecordReader(SystemFile file) : file_(std::move(file)) {}
  SystemFile file_;
  std::uint64_t length_ = 0;
};

}  // namespace razezi
