#include "replay.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "complaint.h"
#include "sim_file.h"

namespace razezi::sim {
namespace {

using episodic::RecordBytes;

// The layout comes from the program's header, but the decoding is done here:
// the library links none of the program's code.
float LittleEndianSingle(const std::byte* in) {
  const std::uint32_t word =
      static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
      static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
  return std::bit_cast<float>(word);
}

}  // namespace

// Without waiting: a named pipe would otherwise hold the open until something
// writes into it; it is then refused as no regular file.
Replay::Replay(const std::string& path) : path_(path), fd_(OpenForReading(path)) {
  if (fd_ < 0) Fail(std::strerror(errno));
  try {
    CheckFile();
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

void Replay::CheckFile() {
  FileStatus status;
  if (!StatusOf(fd_, status)) Fail(std::strerror(errno));
  if (!status.regular) Fail("not a regular file");
  // A shorter piece after the last whole record is no record, as the
  // program's own reader has it: a write cut short leaves one.
  records_ = status.length / RecordBytes;
  if (records_ == 0) {
    Fail("no whole record of " + std::to_string(RecordBytes) + " bytes (the file has " +
         std::to_string(status.length) + ")");
  }
  if (!ReadRecord(0)) Fail("cut short while being opened");
  // The two constant slots are all a header record has to tell it from any
  // other 8204 bytes.
  const float zero = LittleEndianSingle(buffer_.data() + 4 * episodic::ZeroSlot);
  const float one = LittleEndianSingle(buffer_.data() + 4 * episodic::OneSlot);
  if (zero != 0.0F || one != 1.0F) {
    Fail("not an episodic record file: its first record does not hold 0 and 1 in slots 2 and 3");
  }
}

Replay::~Replay() {
  if (fd_ >= 0) ::close(fd_);
}

void Replay::Next(Scan& scan) {
  if (!ReadRecord(next_)) {
    Fail("record " + std::to_string(next_) + " is gone: the file was cut short while playing");
  }
  Decode(scan);
  next_ = (next_ + 1) % records_;
}

bool Replay::ReadRecord(std::uint64_t index) {
  std::size_t got = 0;
  const std::uint64_t offset = index * RecordBytes;
  while (got < RecordBytes) {
    const std::ptrdiff_t n = ReadAt(fd_, buffer_.data() + got, RecordBytes - got, offset + got);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(std::strerror(errno));
    }
    if (n == 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

void Replay::Decode(Scan& scan) const {
  for (std::size_t slot = 0; slot < scan.size(); ++slot) {
    scan[slot] = LittleEndianSingle(buffer_.data() + 4 * slot);
  }
  if (next_ == 0) {
    std::fill(scan.begin(), scan.begin() + episodic::FirstScanSlot, scan[episodic::FirstScanSlot]);
  } else {
    scan[episodic::TimeSlot] = scan[episodic::TimeSlot + 1];
  }
}

void Replay::Fail(const std::string& reason) const {
  Complain("RAZEZI_SIM_REPLAY: " + path_ + ": " + reason);
}

}  // namespace razezi::sim
