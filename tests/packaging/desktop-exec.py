#!/usr/bin/python3
"""Prints the command a desktop entry's Exec key runs, one argument after
another, each ended by a NUL byte: the value unescaped as a string, split
and unquoted as the desktop entry format says, its field codes removed (no
file or URL is passed) and "%%" made "%"."""
import sys

STRING_ESCAPES = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
FIELD_CODES = set("fFuUdDnNickvm")


def exec_value(path):
    group = None
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith("["):
            group = line
        elif group == "[Desktop Entry]" and line.startswith("Exec="):
            return line[len("Exec="):]
    sys.exit(f"{path}: no Exec key in [Desktop Entry]")


def unescape_string(value):
    out, chars = [], iter(value)
    for c in chars:
        if c == "\\":
            n = next(chars, "")
            if n not in STRING_ESCAPES:
                sys.exit(f"unknown escape \\{n} in {value!r}")
            c = STRING_ESCAPES[n]
        out.append(c)
    return "".join(out)


def split_exec(command):
    args, arg, quoted, started = [], [], False, False
    chars = iter(command)
    for c in chars:
        if quoted:
            if c == "\\":
                n = next(chars, "")
                if n not in '"`$\\':
                    sys.exit(f"unknown escape \\{n} in a quoted argument of {command!r}")
                arg.append(n)
            elif c == '"':
                quoted = False
            else:
                arg.append(c)
        elif c == '"':
            quoted = started = True
        elif c == " ":
            if started:
                args.append("".join(arg))
            arg, started = [], False
        else:
            arg.append(c)
            started = True
    if quoted:
        sys.exit(f"unterminated quote in {command!r}")
    if started:
        args.append("".join(arg))
    return args


def expand_field_codes(arg):
    out, chars = [], iter(arg)
    for c in chars:
        if c == "%":
            n = next(chars, "")
            if n == "%":
                out.append("%")
            elif n not in FIELD_CODES:
                sys.exit(f"unknown field code %{n} in {arg!r}")
            continue
        out.append(c)
    return "".join(out)


args = [expand_field_codes(a) for a in split_exec(unescape_string(exec_value(sys.argv[1])))
        if not (len(a) == 2 and a[0] == "%" and a[1] in FIELD_CODES)]
sys.stdout.write("".join(a + "\0" for a in args))
