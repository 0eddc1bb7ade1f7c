#pragma once

// Launch feedback: every start the shell makes is announced with the
// freedesktop startup-notification protocol on the X display the application
// uses. Without an X11 display (offscreen, Wayland) nothing is sent and
// nothing fails; the started program still never sees the launcher's own
// start-up ID.

#include <gio/gio.h>

#include <string>
#include <vector>

struct SnLauncherContext;

class TStartupNotice {
public:
    // Sends "new:" for the start of `name` (UTF-8, shown by the desktop) by the
    // program `binary`, with a fresh ID holding the X server time of the
    // user's last click or key.
    TStartupNotice(const std::string& name, const std::string& binary);
    ~TStartupNotice();
    TStartupNotice(const TStartupNotice&) = delete;
    TStartupNotice& operator=(const TStartupNotice&) = delete;

    // Empty when nothing was announced.
    const std::string& id() const { return id_; }

    // The start failed: sends "remove:" at once (once, however often called).
    void failed();

    // The environment for the started program: ours, without the launcher's
    // own start-up ID or activation token, with this start's ID.
    std::vector<std::string> environment() const;

    // A launch context of our own for GIO: it hands GIO this start's ID and
    // environment, and reports a launch GIO could not make. The caller owns
    // the reference.
    GAppLaunchContext* newLaunchContext();

private:
    void releaseLaunchContext();

    SnLauncherContext* context_ = nullptr;
    GAppLaunchContext* launchContext_ = nullptr; // weak
    std::string id_;
};
