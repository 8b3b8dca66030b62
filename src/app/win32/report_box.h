#pragma once

#include <windows.h>

#include <string_view>

#include "platform/message_box.h"

// A modal box for a report laid out in columns, owned by `owner`: the text
// in a read-only multi-line edit in a font of fixed pitch (MessageBoxW
// draws in the proportional font of the system, where columns do not line
// up, and grows past the screen with a long table), scrolling where it
// does not fit, and the buttons of `buttons` under it, captioned as the
// system's boxes caption them. Enter and Escape press the buttons a
// message box's would. Captioned "RaZezi - `title`". Returns the button
// pressed, or Button::None when the box could not be shown.
razezi::Button ShowReportBox(HWND owner, std::string_view title, std::string_view text,
                             razezi::Button buttons);
