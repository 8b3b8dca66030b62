#pragma once

#include <string_view>

#include "app/unit.h"

namespace razezi {

// The instrument start-up, run by the first activation of the main window.
void OpenSpectrometer(Unit& unit);
// The instrument shutdown; does nothing after its first run.
void CloseSpectrometer(Unit& unit);
// The process exit hook installed by the start-up.
void DeviceExitHook(Unit& unit);
// Starts `file` through the platform; refuses a text over 79 characters.
int ShellRun(Unit& unit, std::string_view file, std::string_view parameters,
             std::string_view folder, int showMode);

}  // namespace razezi
