#include "datafiles/record_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "datafiles/episodic_format.h"
#include "platform/io_error.h"

namespace razezi {

RecordReader RecordReader::Open(const std::string& path) {
  int opened;
  // Without O_NONBLOCK, opening a named pipe waits for a writer, for ever if
  // none comes. A pipe, like a device, has no length to read records from,
  // and so holds none.
  do {
    opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) throw SystemIoError(errno);
  RecordReader reader{FileDescriptor(opened)};
  reader.takeLength();
  return reader;
}

void RecordReader::takeLength() {
  if (!fd_.isOpen()) throw SystemIoError(EBADF);
  struct stat status {};
  if (::fstat(fd_.get(), &status) != 0) throw SystemIoError(errno);
  // A folder opens for reading, but holds no records to read.
  if (S_ISDIR(status.st_mode)) throw SystemIoError(EISDIR);
  length_ = static_cast<std::uint64_t>(status.st_size);
}

std::uint64_t RecordReader::records() const { return length_ / episodic::RecordBytes; }

std::uint64_t RecordReader::trailingBytes() const { return length_ % episodic::RecordBytes; }

void RecordReader::read(std::uint64_t first, std::uint64_t count, std::byte* out) const {
  if (!fd_.isOpen()) throw SystemIoError(EBADF);
  std::uint64_t offset = first * episodic::RecordBytes;
  std::uint64_t left = count * episodic::RecordBytes;
  while (left > 0) {
    const ssize_t got = ::pread(fd_.get(), out, left, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw SystemIoError(errno);
    }
    // The records were there when the length was taken; whatever took them
    // away since has broken the read.
    if (got == 0) throw SystemIoError(EIO);
    out += got;
    offset += static_cast<std::uint64_t>(got);
    left -= static_cast<std::uint64_t>(got);
  }
}

bool RecordReader::readRecord(std::uint64_t index, Scan& record) const {
  if (index >= records()) return false;
  alignas(float) std::byte bytes[episodic::RecordBytes];
  read(index, 1, bytes);
  episodic::DecodeRecord(bytes, record);
  return true;
}

void RecordReader::close() {
  if (const int error = fd_.close(); error != 0) throw SystemIoError(error);
}

}  // namespace razezi
