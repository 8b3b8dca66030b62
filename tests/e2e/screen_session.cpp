/*
 * Drives the program under test on an X display through external tools. RunTool spawns a tool with
 * DISPLAY set and collects its standard output. The window helpers build on it, calling xdotool to
 * list the program's windows, their titles and their geometry. Eventually and ActUntilWindow
 * repeat those lookups every 100 ms until a deadline computed through test::HangGuard.
 * CaptureScreen has ImageMagick's import write the root window as a PPM in the work folder,
 * ReadPpm turns that into 8-bit pixels, and LookAt sums up how a rectangle of it reads.
 */
#include "screen_session.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "hang_guard.h"

namespace razezi::e2e {
namespace {

// "KEY=value" lines of `xdotool getwindowgeometry --shell`.
int ShellValue(const std::string& text, const std::string& key) {
  // Takes the first "KEY=" in the text and reads the digits after it, so "X=40\nY=30" with key "Y"
  // gives 30; a missing key gives 0.
  const std::size_t at = text.find(key + "=");
  return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + key.size() + 1);
}

// Without a newline, find gives npos and the whole text is kept.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Binary PPM, 8 or 16 bits a sample.
std::optional<Picture> ReadPpm(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maximum = 0;
  // The header is read as whitespace-separated tokens, and only the binary P6 form is accepted.
  if (!(in >> magic >> width >> height >> maximum) || magic != "P6" || width <= 0 || height <= 0) {
    return std::nullopt;
  }
  // Skips the single whitespace byte after the maximum, so the read starts at the first sample.
  in.get();  // the one blank after the header
  // A maximum above 255 means two bytes per sample, most significant first in PPM, which is why
  // the lambda takes data[i * 2].
  const int bytes = maximum > 255 ? 2 : 1;
  // For the 1024x768 session screen at one byte per sample, this is 2,359,296 bytes; a shorter
  // file makes the read fail.
  std::vector<unsigned char> data(static_cast<std::size_t>(width) * height * 3 * bytes);
  if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()))) {
    return std::nullopt;
  }
  Picture picture{width, height, {}};
  picture.pixels.reserve(static_cast<std::size_t>(width) * height);
  const auto sample = [&](std::size_t i) {
    // The high byte of a 16-bit sample, scaled to 8 bits otherwise.
    return static_cast<std::uint8_t>(bytes == 2 ? data[i * 2] : data[i] * 255 / maximum);
  };
  // Pixels are stored row by row, the order Picture::at indexes them in.
  for (std::size_t p = 0; p < static_cast<std::size_t>(width) * height; ++p) {
    picture.pixels.push_back(Rgb{sample(p * 3), sample(p * 3 + 1), sample(p * 3 + 2)});
  }
  return picture;
}

}  // namespace

// Empty PATH entries are skipped, and an unset PATH gives false.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path == nullptr ? "" : path);
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// A failed spawn leaves status at -1, which does not read as a normal exit with code 0.
bool ToolResult::succeeded() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

ToolResult RunTool(const std::vector<std::string>& arguments, const std::string& display) {
  ToolResult result;
  int fds[2];
  // Close-on-exec, so that only the tool's standard output holds the write
  // end: a daemon the tool leaves behind (a Wine server) would otherwise
  // keep the pipe open, and the read below would never end.
  if (::pipe2(fds, O_CLOEXEC) != 0) return result;
  // In the child, standard output becomes the pipe's write end, the read end is closed and
  // standard error goes to /dev/null.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> env = EnvironmentWith({"DISPLAY=" + display});
  std::vector<char*> envp = Pointers(env);
  std::vector<std::string> copy = arguments;
  std::vector<char*> argv = Pointers(copy);
  pid_t pid = -1;
  // posix_spawnp looks up argv[0] on PATH.
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (error != 0) {
    ::close(fds[0]);
    return result;
  }
  char buffer[4096];
  // The pipe is drained before waitpid, so a tool that fills the pipe buffer is not left blocked
  // while the parent waits.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  ::waitpid(pid, &result.status, 0);
  return result;
}

std::vector<XWindow> ProgramWindows(const std::string& display) {
  std::vector<XWindow> windows;
  // The program's windows carry its name as their class name.
  const ToolResult ids =
      RunTool({"xdotool", "search", "--onlyvisible", "--classname", "razezi"}, display);
  std::istringstream lines(ids.output);
  for (std::string id; std::getline(lines, id);) {
    if (id.empty()) continue;
    XWindow window;
    window.id = id;
    window.name = FirstLine(RunTool({"xdotool", "getwindowname", id}, display).output);
    const std::string geometry =
        RunTool({"xdotool", "getwindowgeometry", "--shell", id}, display).output;
    window.x = ShellValue(geometry, "X");
    window.y = ShellValue(geometry, "Y");
    window.width = ShellValue(geometry, "WIDTH");
    window.height = ShellValue(geometry, "HEIGHT");
    windows.push_back(window);
  }
  return windows;
}

bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  // The deadline is checked only after a failed try, so `done` always runs at least once.
  const auto deadline = std::chrono::steady_clock::now() + test::HangGuard(bound);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

std::optional<XWindow> FindProgramWindow(const std::string& display,
                                         const std::function<bool(const XWindow&)>& which) {
  for (const XWindow& w : ProgramWindows(display)) {
    if (which(w)) return w;
  }
  return std::nullopt;
}

bool AwaitProgramWindow(const std::string& display,
                        const std::function<bool(const XWindow&)>& which, XWindow& found,
                        std::chrono::milliseconds bound) {
  return Eventually(
      [&] {
        const std::optional<XWindow> w = FindProgramWindow(display, which);
        if (w) found = *w;
        return w.has_value();
      },
      bound);
}

bool ActUntilWindow(const std::string& display, const std::function<void()>& act,
                    const std::function<void()>& undo,
                    const std::function<bool(const XWindow&)>& which, XWindow& found,
                    std::chrono::milliseconds bound, std::chrono::milliseconds again) {
  const auto deadline = std::chrono::steady_clock::now() + test::HangGuard(bound);
  // `undo` runs only before repeated attempts, never before the first.
  for (bool first = true; std::chrono::steady_clock::now() < deadline; first = false) {
    if (!first) undo();
    act();
    // `again` as it is: the input is given again, nothing fails by it.
    for (const auto retry = std::chrono::steady_clock::now() + again;
         std::chrono::steady_clock::now() < retry;) {
      if (const std::optional<XWindow> w = FindProgramWindow(display, which)) {
        found = *w;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  return false;
}

std::optional<Picture> CaptureScreen(const std::string& display,
                                     const std::filesystem::path& work) {
  const std::filesystem::path file = work / "screen.ppm";
  // Removing the old file keeps a previous grab from being read as this one.
  std::filesystem::remove(file);
  const ToolResult grab = RunTool(
      {"import", "-silent", "-window", "root", "-depth", "8", "ppm:" + file.string()}, display);
  if (!grab.succeeded()) return std::nullopt;
  return ReadPpm(file);
}

// Pixels outside the picture are skipped and not counted. `black` and `light` are counts until the
// end, where they become shares. Rows with at least two dark pixels form text bands, and
// consecutive such rows count once: rows dark, dark, plain, dark give 2 bands. White (255,255,255)
// has luminance 255, which counts as light.
Look LookAt(const Picture& picture, int x, int y, int width, int height) {
  constexpr int Black = 16;
  constexpr int Light = 200;
  constexpr int Dark = 100;
  Look look;
  int pixels = 0;
  bool inBand = false;
  for (int row = y; row < y + height; ++row) {
    int darkInRow = 0;
    for (int column = x; column < x + width; ++column) {
      if (!picture.contains(column, row)) continue;
      const Rgb p = picture.at(column, row);
      ++pixels;
      if (p.r < Black && p.g < Black && p.b < Black) look.black += 1;
      const int l = p.luminance();
      if (l > Light) look.light += 1;
      if (l < Dark) ++darkInRow;
    }
    look.darkPixels += darkInRow;
    const bool text = darkInRow >= 2;
    if (text && !inBand) ++look.textBands;
    inBand = text;
  }
  // A rectangle wholly off the picture keeps every field at 0.
  if (pixels > 0) {
    look.black /= pixels;
    look.light /= pixels;
  }
  return look;
}

namespace {

// The program's options on the display. In the sanitizer build: the D-Bus
// client library that Qt's X11 platform loads keeps a buffer to the end of
// the process, which LeakSanitizer would report as the program's and turn
// into a failed exit; the suppression for it is written into `folder`.
ProgramOptions OnScreen(const std::filesystem::path& folder, const std::string& display) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path suppressions = folder / "lsan.supp";
  std::ofstream(suppressions) << "leak:libdbus-1.so\n";
  const char* lsan = std::getenv("LSAN_OPTIONS");
  // Existing options are kept: "detect_leaks=1" becomes
  // "detect_leaks=1:suppressions=<folder>/lsan.supp:print_suppressions=0".
  std::string lsanOptions = lsan != nullptr && *lsan != '\0' ? std::string(lsan) + ":" : "";
  lsanOptions += "suppressions=" + suppressions.string() + ":print_suppressions=0";
  // Fixes the simulation's seed at 1 and sets the status and open-failure variables empty.
  return {RAZEZI_PROGRAM,
          display,
          {
              "LSAN_OPTIONS=" + lsanOptions,
              "RAZEZI_SIM_SEED=1",
              "RAZEZI_SIM_STATUSES=",
              "RAZEZI_SIM_FAIL_OPEN=",
          },
          {},
          {}};
}

}  // namespace

// OnScreen runs as the base-class argument, so the suppression file is written before
// ProgramProcess starts the program.
ScreenProgram::ScreenProgram(const std::filesystem::path& folder, const std::string& display)
    : ProgramProcess(folder, OnScreen(folder, display)) {}

}  // namespace razezi::e2e
