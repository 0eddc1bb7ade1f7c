#include "platform/shell/startupnotify.h"

#include "platform/x11.h"

#include <QCoreApplication>
#include <QEvent>
#include <QInputEvent>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// The X server time of the last click or key the application received: on
// X11 an input event's timestamp is the server's time of that event. This is
// the time the desktop weighs the started program's first window against.
unsigned long g_userTime = 0;

class UserTimeFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::TouchBegin:
            if (event->spontaneous())
                g_userTime = static_cast<QInputEvent*>(event)->timestamp();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

void installUserTimeFilter()
{
    QCoreApplication::instance()->installEventFilter(new UserTimeFilter(QCoreApplication::instance()));
}
Q_COREAPP_STARTUP_FUNCTION(installUserTimeFilter)

// The screen the display name chose, as the toolkit took it: ":0.1".
int displayScreen()
{
    const char* name = getenv("DISPLAY");
    const char* colon = name ? strrchr(name, ':') : nullptr;
    const char* dot = colon ? strchr(colon, '.') : nullptr;
    return dot ? atoi(dot + 1) : 0;
}

xcb_window_t rootOf(xcb_connection_t* connection, int screen)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem; ++i, xcb_screen_next(&it)) {
        if (i == screen)
            return it.data->root;
    }
    return XCB_NONE;
}

// The desktop (workspace) now shown, where the program's window will appear.
int currentDesktop(xcb_connection_t* connection, int screen)
{
    const xcb_window_t root = rootOf(connection, screen);
    const xcb_atom_t atom = x11Atom(connection, "_NET_CURRENT_DESKTOP", true);
    if (root == XCB_NONE || atom == XCB_ATOM_NONE)
        return 0;
    const std::vector<uint32_t> desktop = x11Property32(connection, root, atom, XCB_ATOM_CARDINAL);
    return desktop.empty() ? 0 : int(desktop[0]);
}

bool handedOn(const char* entry)
{
    // The launcher's own start-up ID belongs to the launcher's window; a
    // program given it would claim the launcher's start.
    for (const char* own : {"DESKTOP_STARTUP_ID=", "XDG_ACTIVATION_TOKEN="}) {
        if (strncmp(entry, own, strlen(own)) == 0)
            return false;
    }
    return true;
}

} // namespace

std::optional<TLaunchScreen> launchScreen()
{
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return std::nullopt;
    TLaunchScreen screen;
    screen.connection = connection;
    screen.screen = displayScreen();
    screen.workspace = currentDesktop(connection, screen.screen);
    screen.userTime = g_userTime;
    return screen;
}

std::vector<std::string> startEnvironment(const std::string& startupId)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (handedOn(*e))
            env.emplace_back(*e);
    }
    if (!startupId.empty())
        env.push_back("DESKTOP_STARTUP_ID=" + startupId);
    return env;
}
