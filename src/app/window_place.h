#pragma once

#include <filesystem>
#include <span>

namespace razezi {

// A window's place and size, or a screen's area, in the window system's
// pixels: the left and top of the window's frame and its size as its
// toolkit measures it (with the frame on Windows, without it under Qt).
struct WindowPlace {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const WindowPlace&) const = default;
};

// The smallest size the window takes, below which the plot would be of no
// use; a size of the settings file below it is not taken.
inline constexpr int MinimumWindowWidth = 320;
inline constexpr int MinimumWindowHeight = 240;

// The window's place and size of the last session, kept in section
// [Session] of the settings file as WindowLeft, WindowTop, WindowWidth and
// WindowHeight. A key that is missing or not valid (no whole number, a size
// below the minimum) gives `standard`'s value for it. Never raises: a file
// that cannot be read gives `standard`.
WindowPlace LoadWindowPlace(const std::filesystem::path& settingsFile, const WindowPlace& standard);

// Writes the keys whose value differs from what the file gives, a missing
// key giving `standard`'s: a window left where it first came keeps the file
// as it was. Raises Failure "Unable to write to RAZezi.ini" when refused.
void SaveWindowPlace(const std::filesystem::path& settingsFile, const WindowPlace& place,
                     const WindowPlace& standard);

// `place` where the user can reach it: kept when its top edge, where the
// title bar is, lies on one of the `screens`' areas over at least
// VisibleEdge pixels; otherwise moved onto the first screen, its size kept,
// as far as it fits. The screens disconnected since the place was kept, or
// a file edited by hand, must not hide the window.
inline constexpr int VisibleEdge = 48;
WindowPlace OnScreen(const WindowPlace& place, std::span<const WindowPlace> screens);

}  // namespace razezi
