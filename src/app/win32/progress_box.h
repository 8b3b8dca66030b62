#pragma once

#include <windows.h>

#include <functional>
#include <string_view>

#include "app/window_behaviour.h"
#include "platform/progress.h"

// Runs `work` on a worker thread while this thread's messages go on, and
// returns once the work has ended, rethrowing here what it threw. Timer ticks
// and painting keep arriving; of the user's input only what `behaviour`
// takes while work runs reaches the window, as if a modal box were open,
// except in a box that a tick opens meanwhile, which runs a loop of its own.
// After a while a box owned by `owner` shows `title` and a bar of the work's
// progress. A quit message that arrives meanwhile ends the loop early; the
// work is still waited for, and the quit is posted again for the outer loop.
void RunWithProgressBox(HWND owner, razezi::WindowBehaviour& behaviour, std::string_view title,
                        const std::function<void(razezi::ProgressReporter&)>& work);
