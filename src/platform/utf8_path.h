#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace razezi {

// The program's paths are UTF-8 texts. A path built from a plain string
// would be read in the system's code page on Windows; read as UTF-8, it
// names the same file on every system.
inline std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// `path` as the program's UTF-8 text; string() would give the system's code
// page on Windows, which cannot hold every name.
inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace razezi
