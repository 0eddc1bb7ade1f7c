#!/usr/bin/python3
"""Reads the launcher's windows through the accessibility bus as a screen
reader does, and presses a tool by its action.

Usage: atspi.py PID STEP, where STEP is "tree" (check the main window),
"about" (check the About window), "add" (check the Add window) or "press" (press the second tool's picture).
Exits non-zero with the reason on the first difference."""
import sys
import time
from pathlib import Path

import pyatspi

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
import facts  # noqa: E402

FACTS = facts.facts()
CAPTIONS = {w["unit"]: w["caption"] for w in FACTS["windows"]}
# The tool pictures: name (the hint) and description (the status text).
TOOLS = {t["hint"]: t["status"] for t in FACTS["tools"]}
TITLE = "Quenvar 机械设计课程设计"
ABOUT_NAME = "关于 Quenvar"
ABOUT_TEXT = ("青岚工程学院", "机械设计教研室", "版本 1.0")


def fail(why):
    print("FAIL:", why)
    sys.exit(1)


def application(pid):
    deadline = time.time() + 10
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.get_process_id() == pid:
                return app
        time.sleep(0.2)
    fail("the launcher is not on the accessibility bus")


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def frame(app, caption):
    deadline = time.time() + 10
    while time.time() < deadline:
        for child in app:
            if child is not None and child.name == caption and child.getRole() == pyatspi.ROLE_FRAME \
                    and child.getState().contains(pyatspi.STATE_SHOWING):
                return child
        time.sleep(0.2)
    roles = [(c.name, c.getRoleName()) for c in app if c is not None]
    fail("no showing frame named %r among %r" % (caption, roles))


def actions(node):
    action = node.queryAction()
    return [action.getName(i) for i in range(action.nActions)]


def check_tree(app):
    main = frame(app, CAPTIONS["Unit2"])
    nodes = list(walk(main))
    buttons = {n.name: n for n in nodes if n.getRole() == pyatspi.ROLE_PUSH_BUTTON}
    if set(buttons) != set(TOOLS):
        fail("push buttons %r, expected the tools of tests/facts.json" % sorted(buttons))
    for name, description in TOOLS.items():
        if buttons[name].description != description:
            fail("%s is described as %r, not %r" % (name, buttons[name].description, description))
        if "Press" not in actions(buttons[name]):
            fail("%s has the actions %r, no Press" % (name, actions(buttons[name])))
    images = [n.name for n in nodes if n.getRole() == pyatspi.ROLE_IMAGE]
    if images != [TITLE]:
        fail("images %r, expected the title picture %r" % (images, TITLE))
    status = [n for n in nodes if n.getRole() == pyatspi.ROLE_STATUS_BAR]
    if len(status) != 1:
        fail("%d status bars" % len(status))
    # The status line shows what the pointer last pointed at (the runner
    # has moved it over the first tool's picture).
    texts = [n.name for n in walk(status[0]) if n.getRole() == pyatspi.ROLE_LABEL]
    if texts != [FACTS["tools"][0]["status"]]:
        fail("the status line reads %r" % texts)


def check_about(app):
    about = frame(app, CAPTIONS["Unit3"])
    images = [n for n in walk(about) if n.getRole() == pyatspi.ROLE_IMAGE]
    if len(images) != 1 or images[0].name != ABOUT_NAME:
        fail("About shows the images %r" % [n.name for n in images])
    missing = [t for t in ABOUT_TEXT if t not in images[0].description]
    if missing:
        fail("the About picture's description %r lacks %r" % (images[0].description, missing))


def check_add(app):
    add = frame(app, CAPTIONS["Unit4"])
    buttons = sorted(n.name for n in walk(add) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON)
    designed = [c["text"] for w in FACTS["windows"] if w["unit"] == "Unit4" for c in w["controls"]
                if c["kind"] == "TButton"]
    if buttons != sorted(designed):
        fail("the Add window's buttons are %r" % buttons)
    if not [n for n in walk(add) if n.getRole() == pyatspi.ROLE_TEXT]:
        fail("the Add window has no text field")


def press(app):
    main = frame(app, CAPTIONS["Unit2"])
    for node in walk(main):
        if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == FACTS["tools"][1]["hint"]:
            action = node.queryAction()
            for i in range(action.nActions):
                if action.getName(i) == "Press":
                    action.doAction(i)
                    return
    fail("no button of the second tool to press")


def main():
    pid, step = int(sys.argv[1]), sys.argv[2]
    app = application(pid)
    {"tree": check_tree, "about": check_about, "add": check_add, "press": press}[step](app)
    print("ok")


main()
