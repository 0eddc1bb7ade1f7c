"""The windows' facts, tests/facts.json: what each window must show (its
caption, sizes, places, texts, menu and shortcuts, and each tool's cell,
picture size, hint, status text and program), written down from the design
and not from the window definitions, so that a wrong definition fails the
tests instead of setting what they expect. The tests written in shell and
Python read them here; the C++ tests read the same file (windowfacts.h).

  facts.py client UNIT            the client width and height
  facts.py caption UNIT           the window's caption
  facts.py centre UNIT CONTROL    a control's centre in client coordinates
  facts.py programs               every tool's program, in tab order
  facts.py tool N                 the Nth tool (from 0): its control and program
  facts.py hint N                 the Nth tool's hint
  facts.py help | sound           the help file's or the sound's path in the
                                  suite folder, with "/" between its parts
  facts.py check                  the window definitions (windows/*.json)
                                  against the facts: each disagreement, and
                                  exit code 1 if there is one
  facts.py self-test              the check finds each of a set of planted
                                  faults, in the definitions and in the facts
"""
import copy
import json
import sys
from pathlib import Path

TESTS = Path(__file__).resolve().parent
WINDOWS = TESTS.parent / "windows"


def facts():
    return json.loads((TESTS / "facts.json").read_text(encoding="utf-8"))


def definitions():
    return {p.stem: json.loads(p.read_text(encoding="utf-8")) for p in sorted(WINDOWS.glob("*.json"))}


def window(f, unit):
    for w in f["windows"]:
        if w["unit"] == unit:
            return w
    sys.exit(f"the facts have no window {unit}")


def placed(f, unit):
    """Every control of the window with a place, the tools of the main
    window among them: name -> [left, top, width, height]."""
    places = {c["name"]: c["place"] for c in window(f, unit).get("controls", []) if "place" in c}
    if unit == f["windows"][0]["unit"]:
        places.update((t["control"], t["place"]) for t in f["tools"])
    return places


def colour(value):
    """A definition's colour as the facts write it: a system colour by its
    name, any other as [red, green, blue] ($00BBGGRR)."""
    if isinstance(value, int):
        return [value & 0xFF, value >> 8 & 0xFF, value >> 16 & 0xFF]
    return value


def shortcut_text(value):
    """A shortcut value as the menu shows it: Ctrl ($4000) and a letter."""
    return "Ctrl+" + chr(value - 0x4000) if 0x4041 <= value <= 0x405A else None


def disagreements(f, defs):
    """Each way the definitions (unit -> definition) and the facts differ, and
    each fact that contradicts another, as one line."""
    out = []

    def differ(where, key, got, want):
        if got != want:
            out.append(f"{where}: {key} is {got!r}, the facts say {want!r}")

    def contradicts(what, stated, derived):
        if stated != derived:
            out.append(f"facts.json: {what} is {stated!r}, the other facts make it {derived!r}")

    units = [w["unit"] for w in f["windows"]]
    for unit in sorted(set(defs) - set(units)):
        out.append(f"{unit}.json: a window the facts do not have")
    frame = f["frame"]
    for w in f["windows"]:
        unit = w["unit"]
        where = f"{unit}.json"
        d = defs.get(unit)
        if d is None:
            out.append(f"{where}: missing, the facts have its window {w['form']}")
            continue
        differ(where, "Name", d.get("Name"), w["form"])
        differ(where, "Class", d.get("Class"), "T" + w["form"])
        differ(where, "Caption", d.get("Caption"), w["caption"])
        differ(where, "ClientWidth, ClientHeight", [d.get("ClientWidth"), d.get("ClientHeight")], w["client"])
        differ(where, "Position", d.get("Position", "poDesigned"), w["position"])
        if "at" in w:
            differ(where, "Left, Top", [d.get("Left"), d.get("Top")], w["at"])
        differ(where, "BorderStyle", d.get("BorderStyle", "bsSizeable"), w["borderStyle"])
        if "maximize" in w:
            icons = d.get("BorderIcons", ["biSystemMenu", "biMinimize", "biMaximize"])
            differ(where, "biMaximize among BorderIcons", "biMaximize" in icons, w["maximize"])
        differ(where, "Color", colour(d.get("Color", "clBtnFace")), w["color"])
        font = d.get("Font")
        differ(where, "Font", [font.get("Name"), font.get("Height")] if font else None, w.get("font"))
        for event, handler in w.get("handlers", {}).items():
            differ(where, event, d.get(event), handler)

        # The facts among themselves: the outer size is the client area and
        # the frame; the extent is what the placed controls reach.
        if "outer" in w:
            extra = [frame["sizeable"][0], frame["sizeable"][1] + (frame["menuBar"] if "menu" in w else 0)]
            contradicts(f"{unit}'s outer size minus its client area", [o - c for o, c in zip(w["outer"], w["client"])],
                        extra)
        if "extent" in w:
            reach, docked = [0, 0], 0
            for c in w.get("controls", []):
                if c.get("align") == "alBottom":
                    docked += c["place"][3]
                    contradicts(f"{unit}'s {c['name']}, docked at the bottom, at", c["place"],
                                [0, w["client"][1] - c["place"][3], w["client"][0], c["place"][3]])
            for name, (left, top, width, height) in placed(f, unit).items():
                control = next((c for c in w.get("controls", []) if c["name"] == name), {})
                if control.get("visible", True) and "align" not in control:
                    reach = [max(reach[0], left + width), max(reach[1], top + height)]
            contradicts(f"{unit}'s extent", w["extent"], [reach[0], reach[1] + docked])

        components = {c.get("Name"): c for c in d.get("Components", [])}
        expected = {}
        for c in w.get("controls", []):
            expected[c["name"]] = dict(c)
        if unit == units[0]:
            for order, t in enumerate(f["tools"]):
                name = t["control"]
                if name in expected:
                    out.append(f"facts.json: {name} is a tool and another control of {unit}")
                expected[name] = {"kind": "TImage", "place": t["place"], "picture": t["picture"], "stretch": True,
                                  "hint": t["hint"], "status": t["status"], "tabOrder": order,
                                  "cursor": "crHandPoint", "onClick": name + "Click",
                                  "onMouseMove": name + "MouseMove"}
        menu_name = d.get("Menu")
        differ(where, "Menu, named", menu_name is not None, "menu" in w)
        for name in sorted(set(components) - set(expected) - {menu_name}):
            out.append(f"{where}: {name}, a control the facts do not have")
        for name, e in expected.items():
            c = components.get(name)
            at = f"{where} {name}"
            if c is None:
                out.append(f"{at}: missing, the facts have it")
                continue
            differ(at, "Kind", c.get("Kind"), e["kind"])
            if "place" in e:
                differ(at, "Left, Top, Width, Height", [c.get(k) for k in ("Left", "Top", "Width", "Height")],
                       e["place"])
            differ(at, "Align", c.get("Align"), e.get("align"))
            if "picture" in e:
                p = c.get("Picture") or {}
                differ(at, "Picture's Width, Height", [p.get("Width"), p.get("Height")], e["picture"])
            elif c.get("Picture"):
                out.append(f"{at}: a Picture the facts do not have")
            if "stretch" in e:
                differ(at, "Stretch", c.get("Stretch", False), e["stretch"])
            if "text" in e:
                key = "Text" if e["kind"] == "TEdit" else "Caption"
                differ(at, key, c.get(key, ""), e["text"])
            differ(at, "Visible", c.get("Visible", True), e.get("visible", True))
            differ(at, "Hint", c.get("Hint"), e.get("hint"))
            differ(at, "Cursor", c.get("Cursor"), e.get("cursor"))
            differ(at, "TabOrder", c.get("TabOrder"), e.get("tabOrder"))
            if e["kind"] == "TImage":
                differ(at, "TabStop", c.get("TabStop", False), "tabOrder" in e)
            differ(at, "OnClick", c.get("OnClick"), e.get("onClick"))
            differ(at, "OnMouseMove", c.get("OnMouseMove"), e.get("onMouseMove"))
            if "status" in e:
                # What a screen reader is told besides the name: the status text.
                differ(at, "AccessibleDescription", c.get("AccessibleDescription"), e["status"])
            if "options" in e:
                differ(at, "Options", c.get("Options"), e["options"])

        def menu(items, facts_items, at):
            differ(at, "items", [i.get("Name") for i in items], [i["name"] for i in facts_items])
            for item, fi in zip(items, facts_items):
                here = f"{where} {fi['name']}"
                differ(here, "Caption", item.get("Caption"), fi["caption"])
                differ(here, "ShortCut", item.get("ShortCut", 0), fi.get("shortcut", 0))
                differ(here, "OnClick", item.get("OnClick"), fi.get("onClick"))
                if "shown" in fi:
                    contradicts(f"{fi['name']}'s shortcut as shown", fi["shown"], shortcut_text(fi.get("shortcut", 0)))
                menu(item.get("Items", []), fi.get("items", []), here)

        if menu_name is not None and "menu" in w:
            m = components.get(menu_name, {})
            differ(f"{where} {menu_name}", "Kind", m.get("Kind"), "TMainMenu")
            menu(m.get("Items", []), w["menu"], f"{where} {menu_name}")
    return out


# Faults a maintainer could make, each in a copy of the real definitions or
# facts, with words the check's report must hold for it (or a function of
# the real facts that gives them).
def _component(d, name):
    return next(c for c in d["Components"] if c.get("Name") == name)


def _set(unit, name, key, value):
    def plant(f, defs):
        (_component(defs[unit], name) if name else defs[unit])[key] = value
    return plant


def _extra_picture(f, defs):
    picture = copy.deepcopy(_component(defs["Unit2"], "Image4")) | {"Name": "ImagePlanted"}
    defs["Unit2"]["Components"].insert(0, picture)


def _swap_tools(f, defs):
    f["tools"][0], f["tools"][1] = f["tools"][1], f["tools"][0]


def _shortcut(f, defs):
    menu = _component(defs["Unit2"], defs["Unit2"]["Menu"])
    menu["Items"][1]["Items"][0]["ShortCut"] = 16457


def _stored_size(f, defs):
    _component(defs["Unit2"], "Image1")["Picture"]["Width"] = 1279


PLANTED = [
    ("a hint mistyped", _set("Unit2", "Image2dai", "Hint", "带传动计算"), "Image2dai: Hint"),
    ("a picture moved", _set("Unit2", "image3gundong", "Left", 431), "image3gundong: Left"),
    ("a stored picture size", _stored_size, "Image1: Picture's Width"),
    ("a tool's handler misspelled", _set("Unit2", "Image4", "OnMouseMove", "Image4MouseMvoe"), "Image4: OnMouseMove"),
    ("the status text for readers", _set("Unit2", "Image1", "AccessibleDescription", "轴工作能力计算"),
     "Image1: AccessibleDescription"),
    ("a window's caption", _set("Unit4", None, "Caption", "添加"), "Unit4.json: Caption"),
    ("a window's client size", _set("Unit3", None, "ClientHeight", 266), "Unit3.json: ClientWidth"),
    ("a designed place", _set("Unit4", None, "Left", 310), "Unit4.json: Left, Top"),
    ("a maximise button", _set("Unit2", None, "BorderIcons", ["biSystemMenu", "biMinimize", "biMaximize"]),
     "biMaximize"),
    ("a button's caption", _set("Unit4", "Button2", "Caption", "确定"), "Button2: Caption"),
    ("a menu shortcut", _shortcut, "N11: ShortCut"),
    ("a picture with no fact", _extra_picture, "ImagePlanted, a control the facts do not have"),
    ("a window removed", lambda f, defs: defs.pop("Unit1"), "Unit1.json: missing"),
    ("a tool missing from the facts", lambda f, defs: f["tools"].pop(),
     lambda f: f"{f['tools'][-1]['control']}, a control the facts do not"),
    ("the tools' order", _swap_tools, "TabOrder"),
    ("an outer size that is not the client area and frame",
     lambda f, defs: f["windows"][0]["outer"].__setitem__(1, 590), "outer size minus its client area"),
    ("an extent short of a control", lambda f, defs: f["windows"][3]["extent"].__setitem__(0, 500), "Unit4's extent"),
    ("a shortcut shown as another key",
     lambda f, defs: f["windows"][0]["menu"][1]["items"][1].__setitem__("shown", "Ctrl+B"), "shortcut as shown"),
]


def self_test():
    f, defs = facts(), definitions()
    failures = []
    found = disagreements(f, defs)
    if found:
        failures.append("the real files disagree: " + "; ".join(found))
    for what, plant, word in PLANTED:
        planted_facts, planted_defs = copy.deepcopy(f), copy.deepcopy(defs)
        plant(planted_facts, planted_defs)
        found = disagreements(planted_facts, planted_defs)
        word = word(f) if callable(word) else word
        if not any(word in line for line in found):
            failures.append(f"{what}: not found (report: {found})")
        else:
            print(f"found {what}: {next(line for line in found if word in line)}")
    for line in failures:
        print("FAIL:", line)
    return 1 if failures else 0


def main(args):
    f = facts()
    tools = f["tools"]
    if args[:1] == ["client"] and len(args) == 2:
        print(*window(f, args[1])["client"])
    elif args[:1] == ["caption"] and len(args) == 2:
        print(window(f, args[1])["caption"])
    elif args[:1] == ["centre"] and len(args) == 3:
        place = placed(f, args[1]).get(args[2])
        if place is None:
            sys.exit(f"the facts give {args[1]} no placed control {args[2]}")
        print(place[0] + place[2] // 2, place[1] + place[3] // 2)
    elif args == ["programs"]:
        print(" ".join(t["program"] for t in tools))
    elif args[:1] == ["tool"] and len(args) == 2:
        t = tools[int(args[1])]
        print(t["control"], t["program"])
    elif args[:1] == ["hint"] and len(args) == 2:
        print(tools[int(args[1])]["hint"])
    elif args in (["help"], ["sound"]):
        print(f[args[0]].replace("\\", "/"))
    elif args == ["check"]:
        found = disagreements(f, definitions())
        for line in found:
            print(line)
        if found:
            sys.exit(1)
        print(f"the {len(f['windows'])} window definitions and the facts agree ({len(tools)} tools)")
    elif args == ["self-test"]:
        sys.exit(self_test())
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
