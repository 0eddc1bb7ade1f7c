#!/usr/bin/env python3
"""Checks the include graph of the source folders: no circle between files
(a header and its .cpp count as one file) and no arrow upward. platform/ may
include only platform/; windows/ only windows/ and platform/, and of Qt only
the header that defines the macros a unit's class needs; app/ is on top.
Inside platform/, the open request (platform/shell/) includes only its own
units and the class library's com, localetext, messagebox and x11.

    includes.py ROOT          checks the tree under ROOT
    includes.py --self-test   checks that each kind of fault is caught
"""
import os
import re
import sys

LAYERS = ("platform", "windows", "app")
# What each folder may include besides itself.
ALLOWED = {"platform": set(), "windows": {"platform"}, "app": {"platform", "windows"}}
WINDOWS_QT = {"QtCore/qobjectdefs.h"}
# What the open request may use of the class library beside it.
SHELL = "platform/shell/"
SHELL_USES = {"platform/com", "platform/localetext", "platform/messagebox", "platform/x11"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)


def unit(path):
    """platform/forms.cpp and platform/forms.h are the one unit platform/forms."""
    return os.path.splitext(path)[0]


def problems(files):
    """files: {relative path: text}. Returns a list of faults, empty if none."""
    found = []
    edges = {}
    for path, text in sorted(files.items()):
        folder = path.split("/")[0]
        for kind, target in INCLUDE.findall(text):
            if kind == "<":
                if folder == "windows" and target.startswith("Q") and target not in WINDOWS_QT:
                    found.append(f"{path}: windows/ includes the Qt header <{target}>")
                continue
            to = target.split("/")[0]
            if path.startswith(SHELL) and to == "platform" and not target.startswith(SHELL) \
                    and unit(target) not in SHELL_USES:
                found.append(f"{path}: the shell includes {target}, not one of its own units, com, localetext, messagebox or x11")
            if to in LAYERS and to != folder and to not in ALLOWED[folder]:
                found.append(f"{path}: {folder}/ includes {target}, a layer above")
            if to in LAYERS and unit(target) != unit(path):
                edges.setdefault(unit(path), set()).add(unit(target))
    # A circle shows as a unit reached again while it is still on the path.
    state, path = {}, []

    def visit(node):
        state[node] = "open"
        path.append(node)
        for to in sorted(edges.get(node, ())):
            if state.get(to) == "open":
                found.append("circle: " + " -> ".join(path[path.index(to):] + [to]))
            elif to not in state:
                visit(to)
        path.pop()
        state[node] = "done"

    for node in sorted(edges):
        if node not in state:
            visit(node)
    return found


def tree(root):
    files = {}
    for folder in LAYERS:
        for dirpath, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                if name.endswith((".h", ".cpp")):
                    full = os.path.join(dirpath, name)
                    with open(full, encoding="utf-8") as f:
                        files[os.path.relpath(full, root).replace(os.sep, "/")] = f.read()
    return files


SELF_TEST = [
    # (what, files, a word every fault found must hold; None: no fault)
    ("layers in order", {"platform/a.h": '#include "platform/b.h"', "platform/b.cpp": "#include <QObject>",
                         "windows/u.h": '#include "platform/a.h"\n#include <QtCore/qobjectdefs.h>',
                         "app/main.cpp": '#include "windows/u.h"\n#include "platform/a.h"'}, None),
    ("circle through a .cpp", {"platform/a.h": '#include "platform/b.h"',
                               "platform/b.cpp": '#include "platform/a.h"'}, "circle"),
    ("circle of three", {"platform/a.h": '#include "platform/b.h"', "platform/b.h": '#include "platform/c.h"',
                         "platform/c.cpp": '#include "platform/a.h"'}, "circle"),
    ("platform names a window", {"platform/a.cpp": '#include "windows/u.h"'}, "above"),
    ("platform names the program", {"platform/a.cpp": '#include "app/x.h"'}, "above"),
    ("a window names the program", {"windows/u.cpp": '#include "app/x.h"'}, "above"),
    ("a window uses Qt", {"windows/u.cpp": "#include <QFile>"}, "Qt header"),
    ("the shell on its own and the four it may use",
     {"platform/shell/a.cpp": '#include "platform/shell/b.h"\n#include "platform/com.h"\n'
                              '#include "platform/localetext.h"\n#include "platform/messagebox.h"\n'
                              '#include "platform/x11.h"'}, None),
    ("the shell uses another part of the class library",
     {"platform/shell/a.cpp": '#include "platform/forms.h"'}, "the shell includes"),
    ("the shell names a window", {"platform/shell/a.h": '#include "windows/u.h"'}, "above"),
]


def self_test():
    failed = 0
    for what, files, word in SELF_TEST:
        found = problems(files)
        ok = not found if word is None else bool(found) and all(word in f for f in found)
        if not ok:
            failed += 1
            print(f"self-test '{what}': {found}")
    return failed


def main():
    if sys.argv[1:] == ["--self-test"]:
        return 1 if self_test() else 0
    found = problems(tree(sys.argv[1] if len(sys.argv) > 1 else "."))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
