"""The windows' facts for the tests written in shell, read from the window
definitions (windows/*.json) and from the tests' table of tools
(tests/tools.json), so that a window changes in its definition alone.

  facts.py client UNIT            the client width and height
  facts.py centre UNIT CONTROL    a control's centre in client coordinates
  facts.py programs               every tool's program, in tab order
  facts.py tool N                 the Nth tool (from 0): its control and program
  facts.py hint N                 the Nth tool's hint
"""
import json
import sys
from pathlib import Path

TESTS = Path(__file__).resolve().parent
WINDOWS = TESTS.parent / "windows"


def definition(unit):
    return json.loads((WINDOWS / f"{unit}.json").read_text(encoding="utf-8"))


def control(unit, name):
    for c in definition(unit)["Components"]:
        if c.get("Name") == name:
            return c
    sys.exit(f"{unit}.json has no control {name}")


def tools():
    return json.loads((TESTS / "tools.json").read_text(encoding="utf-8"))


def main(args):
    if args[:1] == ["client"] and len(args) == 2:
        d = definition(args[1])
        print(d["ClientWidth"], d["ClientHeight"])
    elif args[:1] == ["centre"] and len(args) == 3:
        c = control(args[1], args[2])
        print(c["Left"] + c["Width"] // 2, c["Top"] + c["Height"] // 2)
    elif args == ["programs"]:
        print(" ".join(t["program"] for t in tools()))
    elif args[:1] == ["tool"] and len(args) == 2:
        t = tools()[int(args[1])]
        print(t["control"], t["program"])
    elif args[:1] == ["hint"] and len(args) == 2:
        print(tools()[int(args[1])]["hint"])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
