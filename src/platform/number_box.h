#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "platform/failure.h"
#include "platform/platform.h"

namespace razezi {

// The standard error box of a failure: its message, type error, button OK.
void ShowFailureBox(Platform& platform, const std::exception& failure);

// An input box that asks for a number: `convert` turns the answer into it or
// raises ConversionError. A refused answer is shown in the standard error
// box, and the box asks again with that answer as its default text, until
// an answer converts: what is typed never ends a command, nor a series that
// records meanwhile. Cancel answers the first box's default text, on a box
// asked again too.
template <typename Convert>
auto AskNumber(Platform& platform, std::string_view caption, std::string_view prompt,
               std::string_view defaultText, Convert convert)
    -> decltype(convert(std::string_view())) {
  std::string shown(defaultText);
  for (;;) {
    std::string answer =
        platform.inputQuery(caption, prompt, shown).value_or(std::string(defaultText));
    try {
      return convert(answer);
    } catch (const ConversionError& refused) {
      ShowFailureBox(platform, refused);
      shown = std::move(answer);
    }
  }
}

}  // namespace razezi
