#pragma once

// A real X server of the test's own (Xvfb, no window manager), the tools a
// person's hands and eyes stand for on it (xdotool, ImageMagick's import),
// and the program binary running there.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "program_process.h"
#include "virtual_display.h"

namespace razezi::e2e {

// Whether `program` is an executable on PATH.
bool OnPath(const std::string& program);

// The arguments of Xvfb for the one 1024 x 768 screen of 24 bits the
// session's captures are made for: VirtualDisplay x{SessionScreen}.
inline const std::vector<std::string> SessionScreen = {"-screen", "0", "1024x768x24"};

struct ToolResult {
  int status = -1;  // the wait status
  std::string output;
  bool succeeded() const;
};

// Runs `arguments` (the program first, looked up on PATH) on `display` to
// its end, with its standard output collected.
ToolResult RunTool(const std::vector<std::string>& arguments, const std::string& display);

// A top-level window as the X server sees it.
struct XWindow {
  std::string id;
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;
};

// The mapped windows of the program, each with its title and geometry.
std::vector<XWindow> ProgramWindows(const std::string& display);

// Polls `done` every 100 ms until it holds (true) or `bound` has passed.
bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds bound);

// The first of the program's windows that `which` accepts, if any.
std::optional<XWindow> FindProgramWindow(const std::string& display,
                                         const std::function<bool(const XWindow&)>& which);
// Waits up to `bound` for such a window; false when none came.
bool AwaitProgramWindow(const std::string& display,
                        const std::function<bool(const XWindow&)>& which, XWindow& found,
                        std::chrono::milliseconds bound);

// Does `act` (a key or a click of the hands) and waits for a window that
// `which` accepts. On a busy machine the program may not have been ready for
// the input: until `bound` has passed, the input is given again after each
// `again` without such a window, `undo` first (e.g. Escape, for a menu that
// opened too late to be seen).
bool ActUntilWindow(const std::string& display, const std::function<void()>& act,
                    const std::function<void()>& undo,
                    const std::function<bool(const XWindow&)>& which, XWindow& found,
                    std::chrono::milliseconds bound, std::chrono::milliseconds again);

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(Rgb, Rgb) = default;
  int luminance() const { return (299 * r + 587 * g + 114 * b) / 1000; }
};

// A capture of the screen.
struct Picture {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// What the whole screen shows, as `import` grabs it from the root window;
// nothing when the grab fails.
std::optional<Picture> CaptureScreen(const std::string& display, const std::filesystem::path& work);

// How a rectangle of a capture reads to the eye.
struct Look {
  double black = 0;    // share of pixels that are (nearly) black
  double light = 0;    // share of light pixels: a box's or menu's background
  int darkPixels = 0;  // text and lines
  int textBands = 0;   // runs of rows holding dark pixels: lines of text
};
Look LookAt(const Picture& picture, int x, int y, int width, int height);

// The program binary on the display, in `folder`, with its settings there
// and its driver calls logged to folder/calls.log, seeded and without
// faults of the virtual instrument.
class ScreenProgram : public ProgramProcess {
public:
  ScreenProgram(const std::filesystem::path& folder, const std::string& display);
};

}  // namespace razezi::e2e
