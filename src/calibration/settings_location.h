#pragma once

#include <filesystem>

namespace razezi {

// "RAZezi.ini" in the per-user configuration folder:
// $XDG_CONFIG_HOME/RaZezi, or ~/.config/RaZezi when that is unset.
std::filesystem::path SettingsFilePath();

}  // namespace razezi
