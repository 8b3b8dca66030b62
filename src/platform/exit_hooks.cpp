/*
 * ExitHooks objects form a stack through previous_, with the newest reachable from
 * ProcessExitHooks, which the atexit handler runs.
 */
#include "platform/exit_hooks.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace razezi {
namespace {

ExitHooks* ProcessExitHooks = nullptr;

void RunAtProcessExit() {
  if (ProcessExitHooks != nullptr) ProcessExitHooks->run();
}

}  // namespace

ExitHooks::ExitHooks() : previous_(ProcessExitHooks) {
  // Being static, the atexit registration happens once, for the first ExitHooks built.
  static const bool registered = std::atexit(RunAtProcessExit) == 0;
  if (!registered) throw std::runtime_error("cannot register the process exit hook");
  ProcessExitHooks = this;
}

ExitHooks::~ExitHooks() {
  if (ProcessExitHooks == this) ProcessExitHooks = previous_;
}

void ExitHooks::install(std::function<void()> hook) { hooks_.push_back(std::move(hook)); }

void ExitHooks::run() {
  while (!hooks_.empty()) {
    // The hook is taken off the list before it runs, so a hook that calls run() again cannot run
    // itself twice.
    std::function<void()> hook = std::move(hooks_.back());
    hooks_.pop_back();
    hook();
  }
}

}  // namespace razezi
