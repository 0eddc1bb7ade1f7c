/*
 * Makes blocking X11 requests on the connection Qt already holds. x11Connection yields that
 * connection or null, and the other two functions need a non-null one; a failed request comes back
 * as no atom or no values.
 */
#include "platform/x11.h"

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
// xcb allocates replies with malloc, so they must go back through free, not delete.
template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&free)>;
}

xcb_connection_t* x11Connection()
{
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!gui || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = gui->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection && !xcb_connection_has_error(connection) ? connection : nullptr;
}

xcb_atom_t x11Atom(xcb_connection_t* connection, const char* name, bool onlyIfExists)
{
    const Owned<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, onlyIfExists, uint16_t(strlen(name)), name),
                              nullptr),
        &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::vector<uint32_t> x11Property32(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                    xcb_atom_t type)
{
    // The limit counts 32-bit units: at most 1024 values are fetched, and a longer property is cut
    // there.
    const Owned<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr),
        &free);
    if (!reply || reply->format != 32 || reply->type != type)
        return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: one 32-bit value reports 4 and gives one element.
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}
