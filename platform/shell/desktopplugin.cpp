// The desktop plugin (quenvar-desktop.so): what the shell hands to GIO, and
// launch feedback with libstartup-notification on the launcher's own X
// connection. Built as a module of its own and loaded by platform/shell/desktop.cpp.

#include "platform/shell/desktopplugin.h"
#include "platform/shell/spawn.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#define SN_API_NOT_YET_FROZEN
#include <libsn/sn.h>
#include <xcb/xcb.h>

#include <csignal>

#include <unistd.h>

namespace {

void noTrap(SnDisplay*, xcb_connection_t*)
{
}

// The display of libsn for the application's X connection, made once per
// connection (the application may open a new one after losing its first).
SnDisplay* snDisplay(xcb_connection_t* connection)
{
    static xcb_connection_t* known = nullptr;
    static SnDisplay* display = nullptr;
    if (connection != known) {
        if (display)
            sn_display_unref(display);
        display = sn_xcb_display_new(connection, noTrap, noTrap);
        known = connection;
    }
    return display;
}

class Feedback;

// A GAppLaunchContext that hands GIO the start's ID.
struct QuenvarLaunchContext {
    GAppLaunchContext parent;
    Feedback* feedback;
};
struct QuenvarLaunchContextClass {
    GAppLaunchContextClass parent;
};

G_DEFINE_TYPE(QuenvarLaunchContext, quenvar_launch_context, G_TYPE_APP_LAUNCH_CONTEXT)

class Feedback : public TLaunchFeedback {
public:
    Feedback(const TLaunchScreen* screen, const std::string& name, const std::string& binary);
    ~Feedback() override;
    std::string id() const override { return id_; }
    void failed() override;

    // A launch context of our own for GIO: it hands GIO this start's ID and
    // environment, and reports a launch GIO could not make. The caller owns
    // the reference.
    GAppLaunchContext* newLaunchContext();

private:
    void releaseLaunchContext();

    xcb_connection_t* connection_ = nullptr;
    SnLauncherContext* context_ = nullptr;
    GAppLaunchContext* launchContext_ = nullptr; // weak
    std::string id_;
};

Feedback::Feedback(const TLaunchScreen* screen, const std::string& name, const std::string& binary)
{
    SnDisplay* display = screen ? snDisplay(screen->connection) : nullptr;
    if (!display)
        return;
    connection_ = screen->connection;
    context_ = sn_launcher_context_new(display, screen->screen);
    if (!context_)
        return;
    sn_launcher_context_set_name(context_, name.c_str());
    sn_launcher_context_set_binary_name(context_, binary.c_str());
    sn_launcher_context_set_workspace(context_, screen->workspace);
    sn_launcher_context_initiate(context_, "quenvar", binary.c_str(), screen->userTime);
    if (const char* id = sn_launcher_context_get_startup_id(context_))
        id_ = id;
    xcb_flush(connection_);
}

Feedback::~Feedback()
{
    releaseLaunchContext();
    if (context_)
        sn_launcher_context_unref(context_);
}

// Lets go of the launch context handed to GIO: it may outlive this start.
void Feedback::releaseLaunchContext()
{
    if (!launchContext_)
        return;
    reinterpret_cast<QuenvarLaunchContext*>(launchContext_)->feedback = nullptr;
    g_object_remove_weak_pointer(G_OBJECT(launchContext_), reinterpret_cast<gpointer*>(&launchContext_));
    launchContext_ = nullptr;
}

void Feedback::failed()
{
    if (!context_ || id_.empty())
        return;
    sn_launcher_context_complete(context_);
    xcb_flush(connection_);
    sn_launcher_context_unref(context_);
    context_ = nullptr;
}

GAppLaunchContext* Feedback::newLaunchContext()
{
    auto* context = static_cast<QuenvarLaunchContext*>(g_object_new(quenvar_launch_context_get_type(), nullptr));
    context->feedback = this;
    GAppLaunchContext* base = G_APP_LAUNCH_CONTEXT(context);
    releaseLaunchContext();
    launchContext_ = base;
    g_object_add_weak_pointer(G_OBJECT(base), reinterpret_cast<gpointer*>(&launchContext_));
    // The launcher's own start-up ID belongs to the launcher's window; a
    // program given it would claim the launcher's start.
    g_app_launch_context_unsetenv(base, "DESKTOP_STARTUP_ID");
    g_app_launch_context_unsetenv(base, "XDG_ACTIVATION_TOKEN");
    if (!id_.empty())
        g_app_launch_context_setenv(base, "DESKTOP_STARTUP_ID", id_.c_str());
    return base;
}

// GIO may keep the context past the launch (a D-Bus activation answers
// later); the start's destructor then has cleared `feedback`.
char* launchContextId(GAppLaunchContext* context, GAppInfo*, GList*)
{
    const Feedback* feedback = reinterpret_cast<QuenvarLaunchContext*>(context)->feedback;
    return feedback && !feedback->id().empty() ? g_strdup(feedback->id().c_str()) : nullptr;
}

void launchContextFailed(GAppLaunchContext* context, const char*)
{
    if (Feedback* feedback = reinterpret_cast<QuenvarLaunchContext*>(context)->feedback)
        feedback->failed();
}

void quenvar_launch_context_class_init(QuenvarLaunchContextClass* klass)
{
    auto* base = G_APP_LAUNCH_CONTEXT_CLASS(klass);
    base->get_startup_notify_id = launchContextId;
    base->launch_failed = launchContextFailed;
}

void quenvar_launch_context_init(QuenvarLaunchContext* context)
{
    context->feedback = nullptr;
}

struct GErrorFree {
    GError* e = nullptr;
    ~GErrorFree()
    {
        if (e)
            g_error_free(e);
    }
};

TDesktopLaunch answer(TDesktopLaunch::Result result)
{
    TDesktopLaunch out;
    out.result = result;
    return out;
}

std::string displayBasename(const char* path)
{
    gchar* name = g_filename_display_basename(path);
    std::string out(name);
    g_free(name);
    return out;
}

TDesktopLaunch launchFailure(GAppInfo* app, const GError* err)
{
    if (err && err->domain == G_SPAWN_ERROR && (err->code == G_SPAWN_ERROR_NOMEM || err->code == G_SPAWN_ERROR_FORK))
        return answer(TDesktopLaunch::OutOfMemory);
    TDesktopLaunch out = answer(TDesktopLaunch::LaunchFailed);
    out.application = g_app_info_get_display_name(app);
    if (err && err->message)
        out.error = err->message;
    return out;
}

// A program started by the desktop gets what the programs started directly
// get: a session of its own (it must not die with the launcher's terminal),
// default handlers and nothing blocked (GIO passes on the launcher's).
void ownSession(gpointer)
{
    setsid();
    resetSignals();
}

// The file name of the program `app` runs. GIO's own "executable" is the
// command line's first word as written, quotes and all ("/a b/x" %f).
std::string programName(GAppInfo* app)
{
    const char* line = g_app_info_get_commandline(app);
    gchar** argv = nullptr;
    std::string name = "?";
    if (line && g_shell_parse_argv(line, nullptr, &argv, nullptr))
        name = displayBasename(argv[0]);
    g_strfreev(argv);
    return name;
}

// Has `app` open `uri`, announced as the start of `announced`; takes `app`.
TDesktopLaunch launchApp(GAppInfo* app, const std::string& uri, const std::string& announced,
                         const TLaunchScreen* screen)
{
    Feedback feedback(screen, announced, programName(app));
    GAppLaunchContext* context = feedback.newLaunchContext();
    GErrorFree err;
    GList uris = {const_cast<char*>(uri.c_str()), nullptr, nullptr};
    const bool ok = G_IS_DESKTOP_APP_INFO(app)
        ? g_desktop_app_info_launch_uris_as_manager(G_DESKTOP_APP_INFO(app), &uris, context, G_SPAWN_SEARCH_PATH,
                                                    ownSession, nullptr, nullptr, nullptr, &err.e)
        : g_app_info_launch_uris(app, &uris, context, &err.e);
    g_object_unref(context);
    TDesktopLaunch out;
    if (!ok) {
        feedback.failed();
        out = launchFailure(app, err.e);
    }
    g_object_unref(app);
    return out;
}

TDesktopLaunch launchAppOnPath(GAppInfo* app, const std::string& path, const std::string& announced,
                               const TLaunchScreen* screen)
{
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) {
        g_object_unref(app);
        return answer(TDesktopLaunch::NotFound);
    }
    const std::string u(uri);
    g_free(uri);
    return launchApp(app, u, announced, screen);
}

// The content type the desktop gives a file, by its name and contents;
// empty when it cannot tell.
std::string contentTypeOf(const std::string& path)
{
    GFile* file = g_file_new_for_path(path.c_str());
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE,
                                        nullptr, nullptr);
    const char* type = info ? g_file_info_get_content_type(info) : nullptr;
    std::string out = type ? type : "";
    if (info)
        g_object_unref(info);
    g_object_unref(file);
    return out;
}

bool isCompiledHelp(const std::string& path)
{
    const std::string type = contentTypeOf(path);
    return !type.empty() && g_content_type_is_a(type.c_str(), "application/vnd.ms-htmlhelp");
}

class GioDesktop : public TDesktop {
public:
    std::unique_ptr<TLaunchFeedback> announce(const TLaunchScreen& screen, const std::string& name,
                                              const std::string& binary) override
    {
        return std::make_unique<Feedback>(&screen, name, binary);
    }

    TDesktopLaunch openFile(const std::string& path, const std::string& announced,
                            const TLaunchScreen* screen) override
    {
        GFile* file = g_file_new_for_path(path.c_str());
        GErrorFree err;
        GAppInfo* app = g_file_query_default_handler(file, nullptr, &err.e);
        g_object_unref(file);
        if (app)
            return launchAppOnPath(app, path, announced, screen);
        if (err.e && err.e->domain == G_IO_ERROR) {
            if (err.e->code == G_IO_ERROR_PERMISSION_DENIED)
                return answer(TDesktopLaunch::AccessDenied);
            if (err.e->code == G_IO_ERROR_NOT_FOUND)
                return answer(TDesktopLaunch::NotFound);
        }
        TDesktopLaunch none = answer(TDesktopLaunch::NoApplication);
        none.compiledHelp = isCompiledHelp(path);
        return none;
    }

    TDesktopLaunch openUrl(const std::string& url, const std::string& announced,
                           const TLaunchScreen* screen) override
    {
        std::string scheme = url.substr(0, url.find(':'));
        for (char& c : scheme)
            c = char(g_ascii_tolower(c));
        GAppInfo* app = g_app_info_get_default_for_uri_scheme(scheme.c_str());
        if (!app)
            return answer(TDesktopLaunch::NoApplication);
        return launchApp(app, url, announced, screen);
    }

    TDesktopLaunch openWindowsProgram(const std::string& path, const std::string& announced,
                                      const TLaunchScreen* screen) override
    {
        constexpr const char* kType = "application/x-ms-dos-executable";
        const std::string sniffed = contentTypeOf(path);
        // Whatever its name says, a file with the signature is a Windows program.
        const char* type = !sniffed.empty() && g_content_type_is_a(sniffed.c_str(), kType) ? sniffed.c_str() : kType;
        GAppInfo* app = g_app_info_get_default_for_type(type, FALSE);
        if (!app)
            return answer(TDesktopLaunch::NoApplication);
        return launchAppOnPath(app, path, announced, screen);
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) TDesktop* quenvarDesktop(int version)
{
    static GioDesktop desktop;
    return version == kDesktopInterfaceVersion ? &desktop : nullptr;
}
