#pragma once

#include <string>
#include <string_view>

#include "platform/message_box.h"

// How the logic's requests for boxes and dialogs map onto a toolkit's (Qt's
// or the Win32 API's), kept apart from either so that the rules can be
// checked on their own.

// The button that Escape (or closing the box) stands for: Cancel, else No,
// else OK, as the desktop the program comes from does it; None when the set
// holds none of them, and the box then ends without any of its buttons.
razezi::Button EscapeButton(razezi::Button buttons);

// The button that Enter presses: OK, else Yes, else Retry; None when the set
// holds none of them.
razezi::Button DefaultButton(razezi::Button buttons);

// The program separates the lines of a message by single carriage returns;
// a toolkit has a line break of its own (a line feed for Qt, a carriage
// return and line feed for a Win32 box), which takes the place of each. A
// carriage return and line feed pair, and a line feed alone, are one break
// each as well.
std::string BoxLines(std::string_view text, std::string_view lineBreak);

// The name filter "description (pattern)", an empty pattern standing for every
// file. A description that already ends in its pattern in parentheses, as the
// program's descriptions do, is taken as it is rather than showing the
// pattern twice.
std::string FilterText(std::string_view description, std::string_view pattern);
