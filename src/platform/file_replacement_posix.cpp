#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/file_replacement.h"
#include "platform/io_error.h"
#include "platform/utf8_path.h"

namespace razezi {
namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool synced = ::fsync(fd) == 0;
  return ::close(fd) == 0 && synced;
}

// A new file beside the target, removed again unless it replaced the target.
class TemporaryFile {
public:
  explicit TemporaryFile(const std::filesystem::path& target) : target_(target) {
    // O_EXCL with a fresh name rather than mkstemp: the new file then gets the
    // permissions the user's umask gives, as a directly created file would.
    for (int attempt = 0; attempt < 100; ++attempt) {
      path_ = target;
      path_ += PathFromUtf8(".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt));
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0 || errno != EEXIST) {
        break;
      }
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    if (created() && !replaced_) {
      ::unlink(path_.c_str());
    }
  }

  // Writes `bytes`, gives the file the old one's mode and, where the
  // process may, its owner, makes it durable and puts it in the target's
  // place; false when any step fails.
  bool ReplaceTarget(std::string_view bytes, const struct stat* old) {
    if (!created() || !WriteAll(fd_, bytes) || (old != nullptr && !TakeOver(*old)) ||
        ::fsync(fd_) != 0) {
      return false;
    }
    const int fd = std::exchange(fd_, -1);
    closed_ = true;
    if (::close(fd) != 0) {
      return false;
    }
    replaced_ = ::rename(path_.c_str(), target_.c_str()) == 0;
    return replaced_;
  }

private:
  bool created() const { return fd_ >= 0 || closed_; }

  bool TakeOver(const struct stat& old) {
    // Only a privileged process may give a file away; anyone else's
    // replacement stays theirs, as the file they could write was.
    if (::fchown(fd_, old.st_uid, old.st_gid) != 0 && errno != EPERM) {
      return false;
    }
    return ::fchmod(fd_, old.st_mode & 07777) == 0;
  }

  std::filesystem::path target_;
  std::filesystem::path path_;
  int fd_ = -1;
  bool closed_ = false;
  bool replaced_ = false;
};

}  // namespace

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return std::nullopt;
    }
    throw SystemIoError(errno);
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) {
      break;
    }
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw SystemIoError(errno);
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

bool MayReplaceFile(const std::filesystem::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
         ::access(file.c_str(), W_OK) == 0;
}

bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view bytes) {
  struct stat old {};
  const bool existed = ::stat(file.c_str(), &old) == 0;
  if (!existed && errno != ENOENT) {
    return false;
  }
  const std::filesystem::path folder =
      file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  TemporaryFile temporary(file);
  return temporary.ReplaceTarget(bytes, existed ? &old : nullptr) && SyncFolder(folder);
}

}  // namespace razezi
