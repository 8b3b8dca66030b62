#pragma once

#include <cstdint>
#include <string>

#include "datafiles/output_file.h"
#include "driver/scan.h"

namespace razezi {

// An episodic record file being written: whole records appended one write
// each, so that a record is in the file as soon as its write returns.
class RecordFile {
public:
  RecordFile() = default;

  // Creates `path` empty, replacing any file of that name.
  static RecordFile Create(const std::string& path);

  bool isOpen() const { return file_.isOpen(); }
  const std::string& path() const { return path_; }
  // Whole records in the file.
  std::uint64_t records() const { return records_; }

  // Appends `record` with one write at the end of the file. Raises nothing:
  // returns false when the write failed or was cut short; a part written is
  // cut off again, so the file keeps holding whole records only. Should that
  // cut fail, every later append fails too, rather than write a record off
  // its boundary.
  bool append(const Scan& record) noexcept;
  // Hands the records to the disk, then closes the file.
  void syncAndClose();
  void close() { file_.close(); }

private:
  OutputFile file_;
  std::string path_;
  std::uint64_t records_ = 0;
  bool misaligned_ = false;
};

}  // namespace razezi
