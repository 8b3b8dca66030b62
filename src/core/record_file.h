#pragma once

#include <cstdint>
#include <string>

#include "driver/scan.h"
#include "platform/failure.h"
#include "platform/file_lock.h"
#include "platform/output_file.h"

namespace razezi {

// A record file that another RaZezi is recording into: it holds the file's
// lock, and the file is left as it is.
class FileInUse : public IoError {
public:
  explicit FileInUse(const std::string& path)
      : IoError(path + " is being recorded by another RaZezi") {}
};

// An episodic record file being written: whole records appended one write
// each, so that a record is in the file as soon as its write returns. It
// holds the file's lock from before its creation until it closes, so that
// no other RaZezi creates, replaces or deletes the file meanwhile.
class RecordFile {
public:
  RecordFile() = default;

  // The lock a record file is created under, taken before anything about the
  // file changes. Raises FileInUse when another holds it.
  static FileLock Claim(const std::string& path);
  // Creates `path` empty, or empties the file of that name, under `claim`.
  static RecordFile Create(const std::string& path, FileLock claim);
  // Creates `path`, failing when a file of that name exists, and claims it.
  static RecordFile CreateNew(const std::string& path);

  bool isOpen() const { return file_.isOpen(); }
  const std::string& path() const { return path_; }
  // Whole records in the file.
  std::uint64_t records() const { return records_; }

  // Appends `record` with one write at the end of the file. Raises nothing:
  // returns 0, or the system error of a write that failed or was cut short
  // (a write cut short counts as a full disk). A part written is cut off
  // again, so the file keeps holding whole records only. Should that cut
  // fail, every later append fails too, rather than write a record off its
  // boundary.
  int append(const Scan& record) noexcept;
  // Hands the records to the disk, then closes the file.
  void syncAndClose();
  // Closes the file and deletes it.
  void discard();

private:
  OutputFile file_;
  FileLock lock_;
  std::string path_;
  std::uint64_t records_ = 0;
  int misaligned_ = 0;  // the error of the write that left a piece behind
};

}  // namespace razezi
