#include "datafiles/record_file.h"

#include <cstddef>

#include "datafiles/episodic_format.h"

namespace razezi {

RecordFile RecordFile::Create(const std::string& path) {
  RecordFile file;
  file.file_ = OutputFile::Create(path);
  file.path_ = path;
  return file;
}

bool RecordFile::append(const Scan& record) noexcept {
  if (misaligned_) return false;
  // One write of the whole record: the file never holds a record the
  // program still has to finish.
  alignas(float) std::byte bytes[episodic::RecordBytes];
  episodic::EncodeRecord(record, bytes);
  int error = 0;
  const std::ptrdiff_t written = file_.writeOnce(bytes, sizeof bytes, error);
  if (written == static_cast<std::ptrdiff_t>(sizeof bytes)) {
    records_ += 1;
    return true;
  }
  // A file-size limit or a full disk can take part of a record, and a write
  // that reports a device error need not have left the file as it was: the
  // next record must still start on a record boundary, so whatever the write
  // reported, the file is cut back to its whole records.
  // Should the piece stay, a later record would start off its boundary
  // and every record after it would read shifted: the file then takes
  // no more.
  misaligned_ = file_.truncateTo(records_ * episodic::RecordBytes) != 0;
  return false;
}

void RecordFile::syncAndClose() {
  file_.sync();
  file_.close();
}

}  // namespace razezi
