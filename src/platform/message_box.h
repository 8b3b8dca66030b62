#pragma once

#include <cstdint>

namespace razezi {

enum class BoxType { Error, Warning, Information, Confirmation };

// One button of a message box; a set of buttons is a bitwise union.
enum class Button : std::uint8_t {
  None = 0,  // the box was dismissed without any of its buttons
  Ok = 1,
  Cancel = 2,
  Yes = 4,
  No = 8,
  Retry = 16,
  Ignore = 32,
};

constexpr Button operator|(Button a, Button b) {
  return static_cast<Button>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}

constexpr bool contains(Button set, Button one) {
  return (static_cast<std::uint8_t>(set) & static_cast<std::uint8_t>(one)) != 0;
}

}  // namespace razezi
