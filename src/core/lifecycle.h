#pragma once

#include <cstddef>
#include <string_view>

#include "core/unit.h"

namespace razezi {

// The instrument start-up, run by the first activation of the main window.
void OpenSpectrometer(Unit& unit);
// The instrument shutdown; does nothing after its first run.
void CloseSpectrometer(Unit& unit);
// The process exit hook installed by the start-up.
void DeviceExitHook(Unit& unit);

// The longest text ShellRun hands on: the shell takes each one as a copy in a
// buffer of 80 characters with its terminating null.
inline constexpr std::size_t ShellRunMaxText = 79;
// ShellRun's result for a text over ShellRunMaxText; like every failure of the
// platform's start it is 32 or less.
inline constexpr int ShellRunTextTooLong = 24;

// Starts `file` through the platform; refuses a text over 79 characters.
int ShellRun(Unit& unit, std::string_view file, std::string_view parameters,
             std::string_view folder, int showMode);

}  // namespace razezi
