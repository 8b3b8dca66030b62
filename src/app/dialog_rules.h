#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// The lines an input box shows above its edit field: its caption, then its
// prompt when it has one. The caption is the question (the Start EP
// questions have no other text), and a title bar may cut it or a window
// manager draw it small, so it is read inside the box as well.
std::vector<std::string> InputBoxLabelLines(std::string_view caption, std::string_view prompt);

// What an input box's texts take, measured by the toolkit in one unit
// (pixels).
struct InputBoxMeasures {
  int caption = 0;        // the caption in the title bar's font
  int titleBarExtra = 0;  // what the title bar takes beside it: icon, buttons, padding
  int label = 0;          // the widest line of the label
  int margins = 0;        // left and right of the label inside the box
  int minimum = 0;        // the box's client width without regard to its texts
};

// The width of an input box's client area that shows its whole caption in
// the title bar and every line of its label uncut.
int InputBoxWidth(const InputBoxMeasures& measures);
