#include "core/record_file.h"

#include <cstddef>
#include <optional>
#include <utility>

#include "datafiles/episodic_format.h"
#include "platform/io_error.h"

namespace razezi {

FileLock RecordFile::Claim(const std::string& path) {
  std::optional<FileLock> lock = FileLock::TryTake(path);
  if (!lock) throw FileInUse(path);
  return std::move(*lock);
}

RecordFile RecordFile::Create(const std::string& path, FileLock claim) {
  RecordFile file;
  file.file_ = OutputFile::Create(path);
  file.lock_ = std::move(claim);
  file.path_ = path;
  return file;
}

RecordFile RecordFile::CreateNew(const std::string& path) {
  // Created before it is claimed: a RaZezi that claims the new, empty file
  // in between records into it, and this one leaves it alone.
  OutputFile created = OutputFile::Create(path, IfExists::Refuse);
  RecordFile file;
  file.lock_ = Claim(path);
  file.file_ = std::move(created);
  file.path_ = path;
  return file;
}

int RecordFile::append(const Scan& record) noexcept {
  if (misaligned_ != 0) return misaligned_;
  // One write of the whole record: the file never holds a record the
  // program still has to finish.
  alignas(float) std::byte bytes[episodic::RecordBytes];
  episodic::EncodeRecord(record, bytes);
  int error = 0;
  const std::ptrdiff_t written = file_.writeOnce(bytes, sizeof bytes, error);
  if (written == static_cast<std::ptrdiff_t>(sizeof bytes)) {
    records_ += 1;
    return 0;
  }
  // A file-size limit or a full disk takes part of a record without a
  // word; the next write would have said why.
  if (written >= 0) error = DiskFullSystemError();
  // A write that reports a device error need not have left the file as it
  // was either: the next record must still start on a record boundary, so
  // whatever the write reported, the file is cut back to its whole records.
  // Should the piece stay, a later record would start off its boundary
  // and every record after it would read shifted: the file then takes
  // no more.
  if (file_.truncateTo(records_ * episodic::RecordBytes) != 0) misaligned_ = error;
  return error;
}

void RecordFile::syncAndClose() {
  file_.sync();
  file_.close();
  lock_.release();
}

void RecordFile::discard() {
  file_.close();
  // Deleted while still claimed: nobody else may create it meanwhile.
  EraseFile(path_);
  lock_.release();
}

}  // namespace razezi
