#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes tagport/_signatures.py from the library's public header.

The binding takes the C signature of every export and the value of every
status constant from here, so the header is the one place where they are
written: the build runs this script whenever tagport.h changes.

Usage: generate_signatures.py TAGPORT_H OUTPUT_PY   (OUTPUT_PY "-": standard output)
"""

import pprint
import re
import sys
from pathlib import Path

# The integer types the header uses, and pointers to them or to char.
SCALAR_TYPES = {"void", "char", "int8_t", "uint8_t", "int16_t", "uint16_t", "int32_t", "uint32_t"}

DECLARATION = re.compile(
    r"TAGPORT_API\s+(?P<result>[\w\s*]+?)\s*TAGPORT_CALL\s+(?P<name>\w+)\s*\((?P<parameters>[^)]*)\)\s*;"
)
CONSTANT = re.compile(r"^#define\s+(?P<name>TAGPORT_[A-Z0-9_]+)\s+\(?(?P<value>-?\d+)\)?", re.MULTILINE)
COMMENT = re.compile(r"/\*.*?\*/", re.DOTALL)


class HeaderError(Exception):
    pass


def c_type(text: str) -> str:
    """A type as the binding names it: "uint8_t", "const uint8_t *", "char *"."""
    words = text.replace("*", " * ").split()
    const = words and words[0] == "const"
    if const:
        words = words[1:]
    if not words or words[0] not in SCALAR_TYPES or any(word != "*" for word in words[1:]):
        raise HeaderError(f"type the binding does not know: {text!r}")
    stars = words.count("*")
    if stars > 1 or (const and stars == 0):
        raise HeaderError(f"type the binding does not know: {text!r}")
    base = ("const " if const else "") + words[0]
    return base + (" *" if stars else "")


def parameter(text: str) -> tuple:
    """("const uint8_t *", "key") from "const uint8_t *key"."""
    match = re.fullmatch(r"(?P<type>.*?[\s*])(?P<name>\w+)", text.strip())
    if not match:
        raise HeaderError(f"parameter without a name: {text!r}")
    return c_type(match["type"]), match["name"]


def parse(header: str) -> tuple:
    """The exports in header order as {name: (result, ((type, name), ...))},
    and the TAGPORT_ constants as {name: value}."""
    code = COMMENT.sub(" ", header)
    functions = {}
    for match in DECLARATION.finditer(code):
        name = match["name"]
        if name in functions:
            raise HeaderError(f"{name} is declared twice")
        text = " ".join(match["parameters"].split())
        parameters = () if text in ("", "void") else tuple(parameter(part) for part in text.split(","))
        functions[name] = (c_type(match["result"]), parameters)
    # Every declaration must have been understood: a TAGPORT_API line that
    # the pattern missed would be an export the binding silently lacks.
    if code.count("TAGPORT_API") - code.count("#define TAGPORT_API") != len(functions):
        raise HeaderError("a TAGPORT_API declaration was not understood")
    constants = {match["name"]: int(match["value"]) for match in CONSTANT.finditer(code)}
    return functions, constants


def module_text(header_name: str, functions: dict, constants: dict) -> str:
    return (
        f'"""The exports and status constants of {header_name}.\n\n'
        f"Generated from {header_name} by generate_signatures.py at build time:\n"
        'do not edit; change the header."""\n\n'
        f"# name: (result type, ((parameter type, parameter name), ...)), in header order.\n"
        f"FUNCTIONS = {pprint.pformat(functions, sort_dicts=False, width=110)}\n\n"
        f"CONSTANTS = {pprint.pformat(constants, sort_dicts=False, width=110)}\n"
    )


def main(argv: list) -> int:
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    header, output = Path(argv[1]), Path(argv[2])
    try:
        functions, constants = parse(header.read_text(encoding="utf-8"))
    except HeaderError as error:
        print(f"{header}: {error}", file=sys.stderr)
        return 1
    text = module_text(header.name, functions, constants)
    if str(output) == "-":
        sys.stdout.write(text)
        return 0
    # Rewritten only when it changes, so that nothing downstream rebuilds.
    if not output.exists() or output.read_text(encoding="utf-8") != text:
        output.parent.mkdir(parents=True, exist_ok=True)
        output.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
