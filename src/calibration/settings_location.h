#pragma once

#include <filesystem>

namespace razezi {

// "RAZezi.ini" in the per-user configuration folder: $XDG_CONFIG_HOME/RaZezi,
// or $HOME/.config/RaZezi when XDG_CONFIG_HOME is unset, empty or relative.
// Never the current folder: raises Failure when no home folder is known.
std::filesystem::path SettingsFilePath();

}  // namespace razezi
