#pragma once

#include "platform/desktopplugin.h"

#include <string>

// The desktop plugin, loaded at the first call from the folder of the
// running executable (never from a path compiled in or a variable); null when
// it is missing or could not be loaded. The launcher then starts programs
// itself, without launch feedback, and cannot hand anything to the desktop.
TDesktop* desktopPlugin();

// Where the plugin was looked for, and why it could not be loaded.
struct TDesktopPluginProblem {
    std::string path;
    std::string reason;
};
TDesktopPluginProblem desktopPluginProblem();
