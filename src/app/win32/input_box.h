#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

// The modal input box, owned by `owner`: a dialog built from a template in
// memory with the caption, the prompt, an edit field holding `defaultText`
// (selected), OK and Cancel. Returns the edited text when confirmed with OK
// or Enter, and nothing when cancelled, closed or not shown at all.
std::optional<std::string> ShowInputBox(HWND owner, std::string_view caption,
                                        std::string_view prompt, std::string_view defaultText);
