/*
 * Formats each logged driver call as one line in a fixed stack buffer and appends it to the file
 * descriptor the constructor opened. Returned, Threw and Faulted each build a Line from the
 * operation and its arguments, add their own ending, and hand the finished line to Write, which
 * loops until every byte has gone out. A CallLog with no descriptor, whether default-built or
 * moved from, records nothing.
 */
#include "call_log.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "sim_file.h"

namespace razezi::sim {
namespace {

[[noreturn]] void ThrowSystemError(const std::string& what, const std::string& path, int error) {
  throw std::runtime_error("RAZEZI_SIM_LOG: cannot " + what + " " + path + ": " +
                           std::strerror(error));
}

// Appends "Name(a, b, c)" to a line being built in a fixed buffer.
class Line {
public:
  Line(std::string_view operation, std::initializer_list<std::int32_t> arguments) {
    Append(operation);
    Append("(");
    const char* separator = "";
    for (const std::int32_t argument : arguments) {
      Append(separator);
      Append(argument);
      separator = ", ";
    }
    Append(")");
  }

  void Append(std::string_view text) {
    // One byte is always kept free for the newline Finished adds, so a text longer than the room
    // left is cut.
    const std::size_t n = std::min(text.size(), sizeof buffer_ - 1 - size_);
    std::memcpy(buffer_ + size_, text.data(), n);
    size_ += n;
  }

  void Append(std::int32_t number) {
    // The end pointer stops one byte short of the buffer, so the newline still fits after the
    // longest number.
    size_ = std::to_chars(buffer_ + size_, buffer_ + sizeof buffer_ - 1, number).ptr - buffer_;
  }

  // The line with its newline; too long a text is cut, never overrun.
  std::string_view Finished() {
    // size_ is at most 255 here, so the newline lands inside the 256 bytes.
    buffer_[size_++] = '\n';
    return {buffer_, size_};
  }

private:
  char buffer_[256];
  std::size_t size_ = 0;
};

}  // namespace

CallLog::CallLog(const std::string& path) : path_(path), fd_(OpenForAppending(path)) {
  // errno is read straight after the open, before anything else can change it.
  if (fd_ < 0) ThrowSystemError("open", path, errno);
}

// Leaves -1 in other, so only one object ever closes the descriptor.
CallLog::CallLog(CallLog&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

CallLog& CallLog::operator=(CallLog&& other) noexcept {
  if (this != &other) {
    // The descriptor this log held is closed before it takes other's.
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

CallLog::~CallLog() {
  if (fd_ >= 0) ::close(fd_);
}

void CallLog::Returned(std::string_view operation, std::initializer_list<std::int32_t> arguments,
                       std::int32_t result) const {
  // A log without a file skips even the formatting.
  if (fd_ < 0) return;
  Line line(operation, arguments);
  line.Append(" = ");
  line.Append(result);
  Write(line.Finished());
}

void CallLog::Threw(std::string_view operation, std::initializer_list<std::int32_t> arguments,
                    std::string_view what) const {
  if (fd_ < 0) return;
  Line line(operation, arguments);
  line.Append(" threw: ");
  line.Append(what);
  Write(line.Finished());
}

void CallLog::Faulted(std::string_view operation,
                      std::initializer_list<std::int32_t> arguments) const {
  if (fd_ < 0) return;
  Line line(operation, arguments);
  line.Append(" faulted");
  Write(line.Finished());
}

void CallLog::Write(std::string_view line) const {
  while (!line.empty()) {
    const std::ptrdiff_t written = WriteOnce(fd_, line.data(), line.size());
    if (written < 0) {
      // A write interrupted by a signal is tried again.
      if (errno == EINTR) continue;
      ThrowSystemError("write to", path_, errno);
    }
    // After a partial write, only the part not yet written is sent again.
    line.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace razezi::sim
