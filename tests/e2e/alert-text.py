#!/usr/bin/python3
"""Prints, one a line, the texts of the labels of every alert (message box)
that the accessibility bus shows for the application named in argv[1]."""

import sys

import pyatspi


def labels(accessible, out):
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is None:
            continue
        if child.getRole() == pyatspi.ROLE_LABEL and child.name:
            out.append(child.name)
        labels(child, out)


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    texts = []
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None or app.name != sys.argv[1]:
            continue
        for j in range(app.childCount):
            window = app.getChildAtIndex(j)
            if window is not None and window.getRole() == pyatspi.ROLE_ALERT:
                labels(window, texts)
    if not texts:
        names = [desktop.getChildAtIndex(i).name for i in range(desktop.childCount)]
        print("no alert of %s among %s" % (sys.argv[1], names), file=sys.stderr)
        return 1
    print("\n".join(texts))
    return 0


if __name__ == "__main__":
    sys.exit(main())
