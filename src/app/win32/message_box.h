#pragma once

#include <windows.h>

#include <string_view>

#include "platform/message_box.h"

// A modal MessageBoxW owned by `owner`, captioned "RaZezi", with the icon of
// `type` and the buttons of `buttons` (see app/fixed_button_sets.h for a set
// the system's box lacks). Returns the button pressed, or Button::None when
// the box could not be shown.
razezi::Button ShowMessageBox(HWND owner, razezi::BoxType type, std::string_view text,
                              razezi::Button buttons);
