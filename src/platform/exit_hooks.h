#pragma once

#include <functional>
#include <vector>

namespace razezi {

// The process exit hooks of a window's platform. They run once at program
// end, most recently installed first: from the code after the event loop, or
// from the process exit (atexit) when the program ends without returning
// from its loop (the toolkit ends the process when its display goes, the
// system's session ends). The latest ExitHooks that still exists is the one
// the process exit runs.
class ExitHooks {
public:
  ExitHooks();
  ~ExitHooks();
  ExitHooks(const ExitHooks&) = delete;
  ExitHooks& operator=(const ExitHooks&) = delete;

  void install(std::function<void()> hook);
  // Runs the hooks, most recently installed first, each once; later calls
  // find none left.
  void run();

private:
  ExitHooks* previous_;
  std::vector<std::function<void()>> hooks_;
};

}  // namespace razezi
