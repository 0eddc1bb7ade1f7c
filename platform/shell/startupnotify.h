#pragma once

// Launch feedback: every start the shell makes is announced with the
// freedesktop startup-notification protocol on the X display the application
// uses, by the desktop plugin (platform/shell/desktopplugin.h). Without an X11
// display (offscreen, Wayland) nothing is sent and nothing fails; the started
// program still never sees the launcher's own start-up ID.

#include "platform/shell/desktopplugin.h"

#include <optional>
#include <string>
#include <vector>

// The application's X display, its workspace now shown and the time of the
// user's last click or key; none when the application does not run on X11.
std::optional<TLaunchScreen> launchScreen();

// The environment for a started program: ours, without the launcher's own
// start-up ID or activation token, and with `startupId` when it is not empty.
std::vector<std::string> startEnvironment(const std::string& startupId);
