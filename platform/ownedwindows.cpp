#include "platform/ownedwindows.h"

#include "platform/x11.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace {

// Adds the states to a window not yet mapped. Qt merges what it finds there
// with its own states when it maps the window, and a window manager drops the
// property when the window is withdrawn, so each showing writes it again.
void addStates(xcb_connection_t* connection, xcb_window_t window, std::initializer_list<const char*> names)
{
    const xcb_atom_t property = x11Atom(connection, "_NET_WM_STATE");
    std::vector<uint32_t> states = x11Property32(connection, window, property, XCB_ATOM_ATOM);
    for (const char* name : names) {
        const xcb_atom_t state = x11Atom(connection, name);
        if (state != XCB_ATOM_NONE && std::find(states.begin(), states.end(), state) == states.end())
            states.push_back(state);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_ATOM, 32,
                        uint32_t(states.size()), states.data());
}

class TaskBarFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The show event comes before the window is mapped.
        if (event->type() != QEvent::Show)
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow())
            return false;
        if (xcb_connection_t* connection = x11Connection())
            addStates(connection, xcb_window_t(window->winId()),
                      {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
        return false;
    }
};

} // namespace

void keepOffTaskBar(QWidget* window)
{
    window->installEventFilter(new TaskBarFilter(window));
}

void passActivationToModal(QWidget* modal)
{
    // Qt 6.4 finds no blocking window for one a window-modal window blocks,
    // so the window manager's focus stays where nothing can be answered.
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, modal, [modal](QWindow* focused) {
        QWindow* own = modal->windowHandle();
        if (focused && own && focused != own && modal->isVisible()
            && focused->isAncestorOf(own, QWindow::IncludeTransients))
            modal->activateWindow();
    });
}
