#pragma once

#include <string>
#include <string_view>

// Windows only: the program's texts and paths are UTF-8, the system's wide
// calls take UTF-16.
namespace razezi {

// `text` as UTF-16; raises the IoError of ERROR_NO_UNICODE_TRANSLATION when
// it is not valid UTF-8.
std::wstring Widened(std::string_view text);
// `text` as UTF-8; invalid UTF-16 becomes U+FFFD.
std::string Narrowed(std::wstring_view text);

}  // namespace razezi
