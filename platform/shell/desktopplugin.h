#pragma once

// The shell's desktop half, in a plugin of its own (quenvar-desktop.so beside
// the launcher): the desktop's default applications, the content types of
// files and launching through desktop entries (GIO), and launch feedback
// (libstartup-notification). The launcher loads it at the first request that
// needs one of them, so that its start loads none of those libraries. Both
// sides are plain C++; the plugin uses no Qt.

#include <memory>
#include <string>

struct xcb_connection_t;

// Where and when a start is announced: the application's own X connection,
// the screen and workspace shown, and the X server time of the user's last
// click or key, which the desktop weighs the started program's window against.
struct TLaunchScreen {
    xcb_connection_t* connection = nullptr;
    int screen = 0;
    int workspace = 0;
    unsigned long userTime = 0;
};

// One start announced with the freedesktop startup-notification protocol.
class TLaunchFeedback {
public:
    virtual ~TLaunchFeedback() = default;
    // The start's ID for DESKTOP_STARTUP_ID; empty when nothing was announced.
    virtual std::string id() const = 0;
    // The start failed: sends "remove:" at once (once, however often called).
    virtual void failed() = 0;
};

// What came of handing a file or URL to the desktop's application for it.
struct TDesktopLaunch {
    enum Result { Started, NoApplication, AccessDenied, NotFound, OutOfMemory, LaunchFailed };
    Result result = Started;
    std::string application; // LaunchFailed: the application's name, UTF-8
    std::string error;       // LaunchFailed: why, as the desktop said it, UTF-8
    bool compiledHelp = false; // NoApplication: the file is compiled help (CHM)
};

// Each launch is announced as the start of `announced` (UTF-8) on `screen`,
// or not at all when `screen` is null.
class TDesktop {
public:
    virtual ~TDesktop() = default;
    virtual std::unique_ptr<TLaunchFeedback> announce(const TLaunchScreen& screen, const std::string& name,
                                                      const std::string& binary) = 0;
    // The default application for the file at the absolute `path`.
    virtual TDesktopLaunch openFile(const std::string& path, const std::string& announced,
                                    const TLaunchScreen* screen) = 0;
    // The default application for the URL's scheme.
    virtual TDesktopLaunch openUrl(const std::string& url, const std::string& announced,
                                   const TLaunchScreen* screen) = 0;
    // The desktop's application for Windows programs (a user's own
    // association, such as a Wine front end); NoApplication when none.
    virtual TDesktopLaunch openWindowsProgram(const std::string& path, const std::string& announced,
                                              const TLaunchScreen* screen) = 0;
};

// The plugin's one entry point: its desktop, alive until the process ends, or
// null when `version` is not the interface it was built for (a launcher
// still running across an upgrade of its package).
constexpr int kDesktopInterfaceVersion = 1;
constexpr const char* kDesktopPluginFile = "quenvar-desktop.so";
constexpr const char* kDesktopEntryPoint = "quenvarDesktop";
extern "C" TDesktop* quenvarDesktop(int version);
