#!/usr/bin/python3
"""Listens on the root window of $DISPLAY for startup-notification messages
and for top-level windows being mapped, and prints one line per event:

    WALLCLOCK SERVERTIME new|change|remove KEY=VALUE ...
    WALLCLOCK SERVERTIME map WINDOW=0x... NAME=...

WALLCLOCK is the local time (seconds since the epoch), SERVERTIME the X
server's time (ms) when the listener saw the event. Fields are separated by
tabs; values are unquoted. "ready" is printed once listening has begun.

With the argument "now" it prints the X server's time (ms) and exits.
"""

import sys
import time

from Xlib import X, Xatom, display, error


def parse(text):
    """Splits 'new: KEY=VALUE KEY="quoted \\"value\\""' into kind and fields."""
    kind, _, rest = text.partition(":")
    fields = {}
    i, n = 0, len(rest)
    while i < n:
        while i < n and rest[i] == " ":
            i += 1
        start = i
        while i < n and rest[i] != "=":
            i += 1
        key = rest[start:i]
        i += 1
        value = []
        quoted = False
        while i < n:
            c = rest[i]
            if c == "\\" and i + 1 < n:
                value.append(rest[i + 1])
                i += 2
                continue
            if c == '"':
                quoted = not quoted
            elif c == " " and not quoted:
                break
            else:
                value.append(c)
            i += 1
        if key:
            fields[key] = "".join(value)
    return kind.strip(), fields


def server_time(d, window, atom):
    """The server's time now, from a property change on our own window."""
    window.change_property(atom, Xatom.STRING, 8, b"x")
    d.flush()
    while True:
        e = d.next_event()
        if e.type == X.PropertyNotify and e.window == window and e.atom == atom:
            return e.time


def main():
    d = display.Display()
    root = d.screen().root
    if sys.argv[1:] == ["now"]:
        window = root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
        print(server_time(d, window, d.intern_atom("QUENVAR_LISTENER_STAMP")))
        return
    begin = d.intern_atom("_NET_STARTUP_INFO_BEGIN")
    info = d.intern_atom("_NET_STARTUP_INFO")
    wm_name = d.intern_atom("_NET_WM_NAME")
    utf8 = d.intern_atom("UTF8_STRING")
    stamp_atom = d.intern_atom("QUENVAR_LISTENER_STAMP")
    root.change_attributes(event_mask=X.PropertyChangeMask | X.SubstructureNotifyMask)
    # A window of our own whose property changes tell the server's time.
    clock = root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask,
                               override_redirect=True)
    d.sync()
    print("ready", flush=True)

    pieces = {}
    pending = []  # lines waiting for the server's time

    def stamp(line):
        pending.append((time.time(), line))
        clock.change_property(stamp_atom, Xatom.STRING, 8, b"x")
        d.flush()

    def name_of(window):
        try:
            prop = window.get_full_property(wm_name, utf8)
            if prop and prop.value:
                return prop.value.decode("utf-8", "replace")
            return window.get_wm_name() or ""
        except error.XError:
            return ""

    while True:
        e = d.next_event()
        if e.type == X.ClientMessage and e.client_type in (begin, info):
            source = e.window.id
            data = bytes(e.data[1])
            if e.client_type == begin:
                pieces[source] = b""
            pieces[source] = pieces.get(source, b"") + data
            if b"\0" in pieces[source]:
                text = pieces.pop(source).split(b"\0", 1)[0].decode("utf-8", "replace")
                kind, fields = parse(text)
                stamp("\t".join([kind] + ["%s=%s" % kv for kv in fields.items()]))
        elif e.type == X.CreateNotify and e.parent == root and e.window != clock:
            # Follow each new top-level window so that its mapping is seen
            # even when a window manager reparents it into a frame. It may be
            # gone already.
            e.window.change_attributes(event_mask=X.StructureNotifyMask, onerror=error.CatchError())
        elif e.type == X.MapNotify and e.event == e.window and not e.override:
            stamp("map\tWINDOW=0x%x\tNAME=%s" % (e.window.id, name_of(e.window)))
        elif e.type == X.PropertyNotify and e.window == clock and e.atom == stamp_atom and pending:
            wall, line = pending.pop(0)
            print("%.6f\t%d\t%s" % (wall, e.time, line), flush=True)


if __name__ == "__main__":
    try:
        main()
    except (KeyboardInterrupt, BrokenPipeError):
        pass
    except error.ConnectionClosedError:
        sys.exit(0)
