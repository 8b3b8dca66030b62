#include "calibration/ini_file.h"

#include <optional>
#include <system_error>

#include "platform/failure.h"
#include "platform/file_replacement.h"
#include "platform/folder_creation.h"
#include "platform/utf8_path.h"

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

}  // namespace

std::string ReadIniString(const std::filesystem::path& file, std::string_view section,
                          std::string_view key, std::string_view defaultText) {
  const std::optional<std::string> text = ReadWholeFile(file);
  const KeyPlace place = text ? FindKey(*text, section, key) : KeyPlace{};
  const std::string_view value = place.keyLine ? place.value : defaultText;
  return std::string(value.substr(0, MaxValueLength));
}

void WriteIniString(const std::filesystem::path& file, std::string_view section,
                    std::string_view key, std::string_view value) {
  const auto refuse = [&file] {
    return Failure("Unable to write to " + Utf8FromPath(file.filename()));
  };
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
  try {
    CreateFolders(folder);
  } catch (const IoError&) {
    throw refuse();
  }

  std::optional<std::string> old;
  try {
    old = ReadWholeFile(target);
  } catch (const IoError&) {
    throw refuse();
  }
  // The replacement needs only the folder's write right; a file its owner
  // made read-only, or one the process may not write, stays as it is.
  if (old && !MayReplaceFile(target)) {
    throw refuse();
  }
  const std::string updated = Updated(old ? *old : std::string(), section, key, value);
  if (old && updated == *old) {
    return;
  }
  if (!ReplaceFileAtomically(target, updated)) {
    throw refuse();
  }
}

bool UpdateIniString(const std::filesystem::path& file, std::string_view section,
                     std::string_view key, std::string_view value, std::string_view defaultText) {
  std::optional<std::string> held;
  try {
    held = ReadIniString(file, section, key, defaultText);
  } catch (const IoError&) {
    // Unreadable: the write below is refused with its own message.
  }
  if (held && *held == value) return false;
  WriteIniString(file, section, key, value);
  return true;
}

}  // namespace razezi
