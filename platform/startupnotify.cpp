// GLib first: its headers use names that Qt defines as macros (signals).
#include "platform/startupnotify.h"

#include "platform/x11.h"

#include <QCoreApplication>
#include <QEvent>
#include <QInputEvent>

// Last: libsn brings in Xlib, whose macros (Bool, Status) break Qt's headers.
#define SN_API_NOT_YET_FROZEN
#include <libsn/sn.h>
#include <xcb/xcb.h>
#undef KeyPress
#undef KeyRelease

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

void noTrap(SnDisplay*, xcb_connection_t*)
{
}

struct XTarget {
    xcb_connection_t* connection = nullptr;
    SnDisplay* display = nullptr;
    int screen = 0;
};

// The application's own X connection, or none when it does not run on X11.
XTarget xTarget()
{
    static xcb_connection_t* known = nullptr;
    static XTarget target;
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return {};
    if (connection != known) {
        if (target.display)
            sn_display_unref(target.display);
        target = {connection, sn_xcb_display_new(connection, noTrap, noTrap), 0};
        known = connection;
        // The screen the display name chose, as the toolkit took it: ":0.1".
        if (const char* name = getenv("DISPLAY")) {
            const char* colon = strrchr(name, ':');
            const char* dot = colon ? strchr(colon, '.') : nullptr;
            if (dot)
                target.screen = atoi(dot + 1);
        }
    }
    return target.display ? target : XTarget {};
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

// A GAppLaunchContext that hands GIO the notice's ID.
struct QuenvarLaunchContext {
    GAppLaunchContext parent;
    TStartupNotice* notice;
};
struct QuenvarLaunchContextClass {
    GAppLaunchContextClass parent;
};

G_DEFINE_TYPE(QuenvarLaunchContext, quenvar_launch_context, G_TYPE_APP_LAUNCH_CONTEXT)

// GIO may keep the context past the launch (a D-Bus activation answers
// later); the notice's destructor then has cleared `notice`.
char* launchContextId(GAppLaunchContext* context, GAppInfo*, GList*)
{
    const TStartupNotice* notice = reinterpret_cast<QuenvarLaunchContext*>(context)->notice;
    return notice && !notice->id().empty() ? g_strdup(notice->id().c_str()) : nullptr;
}

void launchContextFailed(GAppLaunchContext* context, const char*)
{
    if (TStartupNotice* notice = reinterpret_cast<QuenvarLaunchContext*>(context)->notice)
        notice->failed();
}

void quenvar_launch_context_class_init(QuenvarLaunchContextClass* klass)
{
    auto* base = G_APP_LAUNCH_CONTEXT_CLASS(klass);
    base->get_startup_notify_id = launchContextId;
    base->launch_failed = launchContextFailed;
}

void quenvar_launch_context_init(QuenvarLaunchContext* context)
{
    context->notice = nullptr;
}

} // namespace

TStartupNotice::TStartupNotice(const std::string& name, const std::string& binary)
{
    const XTarget x = xTarget();
    if (!x.display)
        return;
    context_ = sn_launcher_context_new(x.display, x.screen);
    if (!context_)
        return;
    sn_launcher_context_set_name(context_, name.c_str());
    sn_launcher_context_set_binary_name(context_, binary.c_str());
    sn_launcher_context_set_workspace(context_, currentDesktop(x.connection, x.screen));
    sn_launcher_context_initiate(context_, "quenvar", binary.c_str(), g_userTime);
    if (const char* id = sn_launcher_context_get_startup_id(context_))
        id_ = id;
    xcb_flush(x.connection);
}

TStartupNotice::~TStartupNotice()
{
    releaseLaunchContext();
    if (context_)
        sn_launcher_context_unref(context_);
}

// Lets go of the launch context handed to GIO: it may outlive this notice.
void TStartupNotice::releaseLaunchContext()
{
    if (!launchContext_)
        return;
    reinterpret_cast<QuenvarLaunchContext*>(launchContext_)->notice = nullptr;
    g_object_remove_weak_pointer(G_OBJECT(launchContext_), reinterpret_cast<gpointer*>(&launchContext_));
    launchContext_ = nullptr;
}

void TStartupNotice::failed()
{
    if (!context_ || id_.empty())
        return;
    const XTarget x = xTarget();
    if (!x.display)
        return;
    sn_launcher_context_complete(context_);
    xcb_flush(x.connection);
    sn_launcher_context_unref(context_);
    context_ = nullptr;
}

std::vector<std::string> TStartupNotice::environment() const
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (handedOn(*e))
            env.emplace_back(*e);
    }
    if (!id_.empty())
        env.push_back("DESKTOP_STARTUP_ID=" + id_);
    return env;
}

GAppLaunchContext* TStartupNotice::newLaunchContext()
{
    auto* context = static_cast<QuenvarLaunchContext*>(g_object_new(quenvar_launch_context_get_type(), nullptr));
    context->notice = this;
    GAppLaunchContext* base = G_APP_LAUNCH_CONTEXT(context);
    releaseLaunchContext();
    launchContext_ = base;
    g_object_add_weak_pointer(G_OBJECT(base), reinterpret_cast<gpointer*>(&launchContext_));
    g_app_launch_context_unsetenv(base, "DESKTOP_STARTUP_ID");
    g_app_launch_context_unsetenv(base, "XDG_ACTIVATION_TOKEN");
    if (!id_.empty())
        g_app_launch_context_setenv(base, "DESKTOP_STARTUP_ID", id_.c_str());
    return base;
}
