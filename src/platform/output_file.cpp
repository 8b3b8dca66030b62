/*
 * Turns SystemFile's raw results into raised IoErrors: writeAll repeats writeOnce until every byte
 * is taken, while sync and close raise any error their calls return.
 */
#include "platform/output_file.h"

#include <utility>

#include "platform/io_error.h"

namespace razezi {

OutputFile OutputFile::Create(const std::string& path, IfExists ifExists) {
  return OutputFile(SystemFile::CreateForWriting(path, ifExists));
}

void OutputFile::writeAll(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    int error = 0;
    const std::ptrdiff_t written = writeOnce(bytes, size, error);
    if (written < 0) throw SystemIoError(error);
    // A write that takes nothing without an error is a full device.
    if (written == 0) throw DiskFullError();
    // A short write moves on and asks again for the rest: 10 of 100 bytes leaves 90 for the next
    // write.
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

void OutputFile::sync() {
  if (const int error = file_.sync(); error != 0) throw SystemIoError(error);
}

void OutputFile::close() {
  if (const int error = file_.close(); error != 0) throw SystemIoError(error);
}

}  // namespace razezi
