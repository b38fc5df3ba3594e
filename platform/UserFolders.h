// The user's own folders (XDG base directories) and making a folder with its parents.
#pragma once

#include <string>

namespace platform {

// $XDG_DATA_HOME, else $HOME/.local/share; $XDG_CONFIG_HOME, else $HOME/.config. A variable that
// is empty or not an absolute path is ignored, as the XDG rules say. Empty when neither is set.
std::string UserDataFolder();
std::string UserConfigFolder();

// Makes `path` and every missing folder above it, each readable by the user alone. A folder that
// exists is fine; anything else that fails throws EInOutError.
void MakeFolders(const std::string& path);

}  // namespace platform
