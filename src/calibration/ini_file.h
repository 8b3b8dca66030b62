#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace razezi {

// A small INI settings file: "[section]" lines followed by key=value lines.
// Section and key names match without regard to ASCII case; the first of
// duplicate sections or keys wins. Lines may end in LF or CR LF.

// The value of `key` in `section`, blanks around it removed and cut to 2047
// characters; `defaultText` when the file, the section or the key is missing.
// Raises IoError when the file exists but cannot be read.
std::string ReadIniString(const std::filesystem::path& file, std::string_view section,
                          std::string_view key, std::string_view defaultText);

// Sets `key` in `section` to `value`, creating the folder, the file, the
// section and the key as needed. Only the key's own line changes; every other
// byte stays as it was, and lines written end in CR LF. The update is atomic
// and durable: the file holds either the old or the new text, never a part.
// Raises Failure "Unable to write to <file name>" when the update is refused,
// leaving the file as it was.
void WriteIniString(const std::filesystem::path& file, std::string_view section,
                    std::string_view key, std::string_view value);

// WriteIniString for a setting whose absence means `defaultText`: writes
// only when the value the file gives (`defaultText` when it holds none)
// differs from `value`, so that a user who never changes the setting keeps
// the file as it was, byte for byte. Returns whether it wrote.
bool UpdateIniString(const std::filesystem::path& file, std::string_view section,
                     std::string_view key, std::string_view value, std::string_view defaultText);

}  // namespace razezi
