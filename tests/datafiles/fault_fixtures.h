#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/system_file_posix.h"
#include "temp_dir.h"

namespace razezi::test {

inline constexpr std::size_t PageBytes = 4096;

// A tmpfs of `pages` pages of data, mounted on a folder of its own: a disk
// that really fills up, with the system's own short writes and ENOSPC.
// Mounted in a mount namespace private to the test process where the system
// lets it make one, so that a test that dies leaves no mount behind; the
// programs the test starts see it too. Where mounting is not permitted (an
// unprivileged container), mounted() is false and error() says why.
class SmallFilesystem {
public:
  explicit SmallFilesystem(std::size_t pages) {
    static const bool privateNamespace = [] {
      return ::unshare(CLONE_NEWNS) == 0 &&
             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    (void)privateNamespace;
    const std::string options = "size=" + std::to_string(pages * PageBytes) + ",mode=0777";
    if (::mount("razezi-test", folder_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.c_str()) == 0) {
      mounted_ = true;
    } else {
      error_ = std::strerror(errno);
    }
  }
  ~SmallFilesystem() {
    if (mounted_) ::umount2(folder_.path().c_str(), MNT_DETACH);
  }
  SmallFilesystem(const SmallFilesystem&) = delete;
  SmallFilesystem& operator=(const SmallFilesystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  const std::filesystem::path& path() const { return folder_.path(); }
  std::filesystem::path operator/(const std::filesystem::path& name) const {
    return folder_ / name;
  }

private:
  TempDir folder_;
  bool mounted_ = false;
  std::string error_;
};

// Makes the program's writes fail as a disk that breaks at byte `limit` of
// every file does: a write that would reach past it puts the bytes below the
// limit into the file and then reports `error` (EIO: a device error whose
// report does not say how much of the write landed). One at a time.
class InjectedWriteFault {
public:
  InjectedWriteFault(std::uint64_t limit, int error) {
    Limit = limit;
    Error = error;
    SetWriteCallForTesting(&Write);
  }
  ~InjectedWriteFault() { SetWriteCallForTesting(nullptr); }
  InjectedWriteFault(const InjectedWriteFault&) = delete;
  InjectedWriteFault& operator=(const InjectedWriteFault&) = delete;

private:
  static ssize_t Write(int fd, const void* data, std::size_t size) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) return -1;
    const auto offset = static_cast<std::uint64_t>(at);
    if (offset + size <= Limit) return ::write(fd, data, size);
    if (offset < Limit) {
      const auto part = static_cast<std::size_t>(Limit - offset);
      if (::write(fd, data, part) < 0) return -1;
    }
    errno = Error;
    return -1;
  }

  static inline std::uint64_t Limit = 0;
  static inline int Error = 0;
};

}  // namespace razezi::test
