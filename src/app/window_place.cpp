/*
 * Reads and writes the window's left, top, width and height as four keys of the Session section,
 * all through the one Keys table and its member pointers. It also moves a place back onto a screen
 * when its top edge cannot be reached. Loading keeps the standard value for any key that is empty,
 * does not convert, or lies below its floor.
 */
#include "app/window_place.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "calibration/ini_file.h"
#include "calibration/text_to_number.h"

namespace razezi {
namespace {

constexpr std::string_view Section = "Session";

struct Key {
  std::string_view name;
  int WindowPlace::*field;
  int lowest;
};
// Places may take any 32-bit value, but sizes must reach the minimum: a WindowWidth of 200 lies
// below 320 and leaves standard's width.
constexpr Key Keys[] = {
    {"WindowLeft", &WindowPlace::left, INT32_MIN},
    {"WindowTop", &WindowPlace::top, INT32_MIN},
    {"WindowWidth", &WindowPlace::width, MinimumWindowWidth},
    {"WindowHeight", &WindowPlace::height, MinimumWindowHeight},
};

}  // namespace

WindowPlace LoadWindowPlace(const std::filesystem::path& settingsFile,
                            const WindowPlace& standard) {
  WindowPlace place = standard;
  for (const Key& key : Keys) {
    try {
      const std::string text = ReadIniString(settingsFile, Section, key.name, "");
      if (text.empty()) continue;
      const std::int32_t value = IntegerFromText(text);
      if (value >= key.lowest) place.*key.field = value;
    } catch (const std::exception&) {
      // Not valid, or the file unreadable: the standard value stands.
    }
  }
  return place;
}

void SaveWindowPlace(const std::filesystem::path& settingsFile, const WindowPlace& place,
                     const WindowPlace& standard) {
  // Each key is its own update, so a refusal partway leaves the earlier keys written.
  for (const Key& key : Keys) {
    UpdateIniString(settingsFile, Section, key.name, std::to_string(place.*key.field),
                    std::to_string(standard.*key.field));
  }
}

WindowPlace OnScreen(const WindowPlace& place, std::span<const WindowPlace> screens) {
  if (screens.empty()) return place;
  for (const WindowPlace& area : screens) {
    const long long top = place.top;
    // Long long keeps left plus width from overflowing int; right minus left is how wide the top
    // edge overlaps the screen.
    const long long left = std::max<long long>(place.left, area.left);
    const long long right = std::min<long long>(static_cast<long long>(place.left) + place.width,
                                                static_cast<long long>(area.left) + area.width);
    if (top >= area.top && top < static_cast<long long>(area.top) + area.height &&
        right - left >= VisibleEdge) {
      return place;
    }
  }
  const WindowPlace& first = screens.front();
  WindowPlace moved = place;
  // For a screen at 0 wide 1920 and a place at 1800 wide 400, min(1800, 1520) gives 1520. A window
  // wider than the screen ends at the screen's left.
  moved.left = std::max(first.left, std::min(place.left, first.left + first.width - place.width));
  moved.top = std::max(first.top, std::min(place.top, first.top + first.height - place.height));
  return moved;
}

}  // namespace razezi
