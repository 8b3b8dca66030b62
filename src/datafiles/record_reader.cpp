/*
 * Reads an episodic record file by whole records, with its length taken once on opening: records()
 * and trailingBytes() split that length into whole records and the bytes of a record cut short.
 * read copies the raw bytes of consecutive records; readRecord checks the index and decodes one
 * record.
 */
#include "datafiles/record_reader.h"

#include <utility>

#include "datafiles/episodic_format.h"
#include "platform/io_error.h"

namespace razezi {

RecordReader RecordReader::Open(const std::string& path) {
  RecordReader reader{SystemFile::OpenForReading(path)};
  reader.takeLength();
  return reader;
}

void RecordReader::takeLength() { length_ = file_.length(); }

// Example: a length of two records and 100 bytes gives 2 records and 100 trailing bytes.
std::uint64_t RecordReader::records() const { return length_ / episodic::RecordBytes; }

std::uint64_t RecordReader::trailingBytes() const { return length_ % episodic::RecordBytes; }

void RecordReader::read(std::uint64_t first, std::uint64_t count, std::byte* out) const {
  // The records were there when the length was taken; whatever took them
  // away since has broken the read.
  file_.readAt(first * episodic::RecordBytes, out,
               static_cast<std::size_t>(count * episodic::RecordBytes));
}

bool RecordReader::readRecord(std::uint64_t index, Scan& record) const {
  if (index >= records()) return false;
  alignas(float) std::byte bytes[episodic::RecordBytes];
  read(index, 1, bytes);
  episodic::DecodeRecord(bytes, record);
  return true;
}

void RecordReader::close() {
  if (const int error = file_.close(); error != 0) throw SystemIoError(error);
}

}  // namespace razezi
