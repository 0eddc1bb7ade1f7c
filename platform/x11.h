#pragma once

// The few X11 requests the class library makes itself, on the toolkit's own
// connection.

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

// The application's X connection; none when it does not run on X11 (the
// offscreen platform hands out an X11 interface too, without a connection).
xcb_connection_t* x11Connection();

// The atom of that name; XCB_ATOM_NONE when `onlyIfExists` and no client has
// made it yet.
xcb_atom_t x11Atom(xcb_connection_t* connection, const char* name, bool onlyIfExists = false);

// The values of a 32-bit property of that type; none when it is missing.
std::vector<uint32_t> x11Property32(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                    xcb_atom_t type);
