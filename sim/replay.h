#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "datafiles/episodic_format.h"
#include "driver/scan.h"

namespace razezi::sim {

// A recorded series played back in place of the lamp (RAZEZI_SIM_REPLAY):
// the whole records of an episodic record file, in order, round and round.
//
// The file stays open and each record is read when its scan is delivered, so
// that an hours-long recording costs no memory. The records are counted once,
// at the open: a series still being recorded into the file replays as it
// stood then, and the loop is the same on every pass.
//
// A record keeps fields where the detector had pixels (slots 0 to 8 of the
// header record, slot 0 of a data record). A field is no intensity and would
// draw as a spike, so the replayed scan takes the nearest pixel the record
// does hold there: pixel 9 for slots 0 to 8 of the first scan, pixel 1 for
// slot 0 of every later one. Every other slot is the recorded single, bit for
// bit.
class Replay {
public:
  // Opens the file and checks that it is a record file. Throws
  // std::runtime_error naming the variable, the file and the reason, and
  // writes the same on stderr, when it cannot be read, holds no whole record,
  // or its first record is no header record.
  explicit Replay(const std::string& path);
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;
  ~Replay();

  // The whole records the file held when it was opened.
  std::uint64_t records() const { return records_; }

  // The next recorded scan into `scan`, after the last record the first one
  // again. Fails as the open does, leaving `scan` as it was, when the record
  // can no longer be read (the file was cut short since the open).
  void Next(Scan& scan);

private:
  void CheckFile();
  // Reads record `index` into buffer_; false when the file ends first.
  bool ReadRecord(std::uint64_t index);
  void Decode(Scan& scan) const;
  [[noreturn]] void Fail(const std::string& reason) const;

  std::string path_;
  int fd_ = -1;
  std::uint64_t records_ = 0;
  std::uint64_t next_ = 0;
  std::array<std::byte, episodic::RecordBytes> buffer_{};
};

}  // namespace razezi::sim
