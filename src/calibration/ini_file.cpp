#include "calibration/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/failure.h"
#include "platform/file_descriptor.h"

namespace razezi {
namespace {

constexpr std::size_t MaxValueLength = 2047;
constexpr std::string_view LineEnd = "\r\n";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) {
    s.remove_prefix(1);
  }
  while (!s.empty() && IsBlank(s.back())) {
    s.remove_suffix(1);
  }
  return s;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) {
      return false;
    }
  }
  return true;
}

// One line of the file: its text without the line end, and where its bytes
// (line end included) start and stop.
struct Line {
  std::string_view text;
  std::size_t begin = 0;
  std::size_t end = 0;
  bool terminated = false;
};

Line LineAt(std::string_view content, std::size_t begin) {
  Line line;
  line.begin = begin;
  const std::size_t lf = content.find('\n', begin);
  line.terminated = lf != std::string_view::npos;
  line.end = line.terminated ? lf + 1 : content.size();
  std::size_t textEnd = line.terminated ? lf : content.size();
  if (line.terminated && textEnd > begin && content[textEnd - 1] == '\r') {
    --textEnd;
  }
  line.text = content.substr(begin, textEnd - begin);
  return line;
}

// The name of a "[name]" line, if the line is one.
std::optional<std::string_view> SectionName(std::string_view lineText) {
  const std::string_view t = Trim(lineText);
  if (t.empty() || t.front() != '[') {
    return std::nullopt;
  }
  const std::size_t close = t.find(']');
  if (close == std::string_view::npos) {
    return std::nullopt;
  }
  return Trim(t.substr(1, close - 1));
}

// Where a key stands in the file, or where it would go.
struct KeyPlace {
  bool sectionFound = false;
  // The last line of the section that is not blank: a new key goes after it.
  Line sectionLast;
  std::optional<Line> keyLine;
  std::string_view keyName;  // as the file spells it
  std::string_view value;    // blanks around it removed
};

KeyPlace FindKey(std::string_view content, std::string_view section, std::string_view key) {
  KeyPlace place;
  bool inSection = false;
  for (std::size_t pos = 0; pos < content.size();) {
    const Line line = LineAt(content, pos);
    pos = line.end;
    if (const auto name = SectionName(line.text)) {
      // Only the first section of that name counts.
      if (place.sectionFound) {
        break;
      }
      inSection = SameName(*name, section);
      place.sectionFound = inSection;
      if (inSection) {
        place.sectionLast = line;
      }
      continue;
    }
    if (!inSection) {
      continue;
    }
    if (!Trim(line.text).empty()) {
      place.sectionLast = line;
    }
    const std::size_t eq = line.text.find('=');
    if (eq == std::string_view::npos) {
      continue;
    }
    const std::string_view name = Trim(line.text.substr(0, eq));
    if (SameName(name, key)) {
      place.keyLine = line;
      place.keyName = name;
      place.value = Trim(line.text.substr(eq + 1));
      break;
    }
  }
  return place;
}

std::string Updated(std::string_view content, std::string_view section, std::string_view key,
                    std::string_view value) {
  const KeyPlace place = FindKey(content, section, key);
  std::string result;
  if (place.keyLine) {
    const Line& line = *place.keyLine;
    result.append(content.substr(0, line.begin));
    result.append(place.keyName).append("=").append(value);
    // A last line without a line end keeps going without one.
    if (line.terminated) {
      result.append(LineEnd);
    }
    result.append(content.substr(line.end));
    return result;
  }
  const std::size_t insertAt = place.sectionFound ? place.sectionLast.end : content.size();
  result.append(content.substr(0, insertAt));
  if (!result.empty() && result.back() != '\n') {
    result.append(LineEnd);
  }
  if (!place.sectionFound) {
    result.append("[").append(section).append("]").append(LineEnd);
  }
  result.append(key).append("=").append(value).append(LineEnd);
  result.append(content.substr(insertAt));
  return result;
}

struct FileText {
  std::string bytes;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
};

// The whole file; nothing when it does not exist. Otherwise raises the
// system's error.
std::optional<FileText> ReadFile(const std::filesystem::path& file) {
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.isOpen()) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return std::nullopt;
    }
    throw std::system_error(errno, std::generic_category());
  }
  FileText text;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    throw std::system_error(errno, std::generic_category());
  }
  text.mode = st.st_mode & 07777;
  text.owner = st.st_uid;
  text.group = st.st_gid;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) {
      break;
    }
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::system_error(errno, std::generic_category());
    }
    text.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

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
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.isOpen() && ::fsync(fd.get()) == 0 && fd.close() == 0;
}

// A new file beside the target, removed again unless it replaced the target.
class TemporaryFile {
public:
  explicit TemporaryFile(const std::filesystem::path& target) : target_(target) {
    // O_EXCL with a fresh name rather than mkstemp: the new file then gets the
    // permissions the user's umask gives, as a directly created file would.
    for (int attempt = 0; attempt < 100; ++attempt) {
      path_ = target;
      path_ += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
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
  bool ReplaceTarget(std::string_view bytes, const std::optional<FileText>& old) {
    if (!created() || !WriteAll(fd_, bytes) || (old && !TakeOver(*old)) || ::fsync(fd_) != 0) {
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

  bool TakeOver(const FileText& old) {
    // Only a privileged process may give a file away; anyone else's
    // replacement stays theirs, as the file they could write was.
    if (::fchown(fd_, old.owner, old.group) != 0 && errno != EPERM) {
      return false;
    }
    return ::fchmod(fd_, old.mode) == 0;
  }

  std::filesystem::path target_;
  std::filesystem::path path_;
  int fd_ = -1;
  bool closed_ = false;
  bool replaced_ = false;
};

}  // namespace

std::string ReadIniString(const std::filesystem::path& file, std::string_view section,
                          std::string_view key, std::string_view defaultText) {
  std::optional<FileText> text;
  try {
    text = ReadFile(file);
  } catch (const std::system_error& e) {
    throw IoError(e.code().message());
  }
  const KeyPlace place = text ? FindKey(text->bytes, section, key) : KeyPlace{};
  const std::string_view value = place.keyLine ? place.value : defaultText;
  return std::string(value.substr(0, MaxValueLength));
}

void WriteIniString(const std::filesystem::path& file, std::string_view section,
                    std::string_view key, std::string_view value) {
  const auto refuse = [&file] { return Failure("Unable to write to " + file.filename().string()); };
  std::error_code error;
  // Replacing a link would cut it off from the file it points at.
  std::filesystem::path target = file;
  if (std::filesystem::is_symlink(file, error)) {
    target = std::filesystem::weakly_canonical(file, error);
    if (error) {
      throw refuse();
    }
  }
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::filesystem::create_directories(folder, error);
  if (error) {
    throw refuse();
  }

  std::optional<FileText> old;
  try {
    old = ReadFile(target);
  } catch (const std::system_error&) {
    throw refuse();
  }
  // The rename below needs only the folder's write right; a file its owner
  // made read-only, or one the process may not write, stays as it is.
  if (old &&
      ((old->mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(target.c_str(), W_OK) != 0)) {
    throw refuse();
  }
  const std::string updated = Updated(old ? old->bytes : std::string(), section, key, value);
  if (old && updated == old->bytes) {
    return;
  }

  TemporaryFile temporary(target);
  if (!temporary.ReplaceTarget(updated, old) || !SyncFolder(folder)) {
    throw refuse();
  }
}

}  // namespace razezi
