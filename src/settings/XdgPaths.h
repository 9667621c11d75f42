// The XDG configuration folders: the user's own and the machine-wide one.
#pragma once

#include <filesystem>

namespace settings {

// $XDG_CONFIG_HOME, or ~/.config when it is unset or not absolute.
std::filesystem::path UserConfigDir();
// The first absolute entry of $XDG_CONFIG_DIRS, or /etc/xdg.
std::filesystem::path MachineConfigDir();

}  // namespace settings
