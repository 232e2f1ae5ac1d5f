# SPDX-License-Identifier: MIT
"""Loading libtagport and giving every export its C signature.

The signatures come from _signatures.py, which the build generates from
tagport.h; this module only maps the header's C types onto ctypes.
"""

import ctypes
import os
import sys
from pathlib import Path

from ._signatures import CONSTANTS, FUNCTIONS

# The C types of the header as ctypes types. Buffers the library writes are
# pointers to their element type, so that ctypes arrays pass as they are;
# text the library only reads is a char pointer, so that bytes pass too.
_TYPES = {
    "void": None,
    "uint8_t": ctypes.c_uint8,
    "int8_t": ctypes.c_int8,
    "uint16_t": ctypes.c_uint16,
    "int16_t": ctypes.c_int16,
    "uint32_t": ctypes.c_uint32,
    "int32_t": ctypes.c_int32,
    "char": ctypes.c_char,
}


def _ctypes_type(c_type: str):
    if c_type == "const char *":
        return ctypes.c_char_p
    base = c_type.removeprefix("const ").removesuffix(" *")
    if c_type.endswith(" *"):
        return ctypes.POINTER(_TYPES[base])
    return _TYPES[base]


def _library_path() -> str:
    """Where the library is: $TAGPORT_LIBRARY when set, else tagport.dll
    beside this package on Windows when it is there, else the platform's
    name for it, found the way the platform finds shared libraries."""
    explicit = os.environ.get("TAGPORT_LIBRARY")
    if explicit:
        return explicit
    if sys.platform == "win32":
        beside = Path(__file__).with_name("tagport.dll")
        return str(beside) if beside.exists() else "tagport.dll"
    if sys.platform == "darwin":
        return "libtagport.1.dylib"
    return "libtagport.so.1"


def _load():
    path = _library_path()
    # The exports use the standard calling convention on Windows (which
    # matters on 32-bit Windows), the platform's default elsewhere.
    loader = ctypes.WinDLL if sys.platform == "win32" else ctypes.CDLL
    try:
        library = loader(path)
    except OSError as error:
        raise ImportError(
            f"tagport: cannot load the reader library {path!r} ({error}); install libtagport1, or set "
            "TAGPORT_LIBRARY to the library's path"
        ) from error
    for name, (result, parameters) in FUNCTIONS.items():
        function = getattr(library, name)
        function.restype = _ctypes_type(result)
        function.argtypes = [_ctypes_type(c_type) for c_type, _ in parameters]
    return library


library = _load()

# What each integer type of the header holds: ctypes would cut a number that
# does not fit without a word, and send something else than was asked.
_RANGES = {
    "uint8_t": (0, 0xFF),
    "int8_t": (-0x80, 0x7F),
    "uint16_t": (0, 0xFFFF),
    "int16_t": (-0x8000, 0x7FFF),
    "uint32_t": (0, 0xFFFFFFFF),
    "int32_t": (-0x80000000, 0x7FFFFFFF),
}


def call(function: str, *arguments):
    """Calls an export after checking that every number fits the type of its
    parameter (ValueError, nothing called, when one does not); returns what
    the export returns."""
    _, parameters = FUNCTIONS[function]
    for (c_type, name), value in zip(parameters, arguments):
        bounds = _RANGES.get(c_type)
        if bounds and isinstance(value, int) and not bounds[0] <= value <= bounds[1]:
            raise ValueError(f"{function}: {name} must be {bounds[0]}..{bounds[1]}, not {value}")
    return getattr(library, function)(*arguments)

# The library's status names by value (several names can share a value: each
# belongs to the functions that return it), in header order.
STATUS_NAMES = {}
for _name, _value in CONSTANTS.items():
    if _name.startswith("TAGPORT_E_"):
        STATUS_NAMES.setdefault(_value, []).append(_name)


def status_text(status: int) -> str:
    """Words for a status: a status of the reader (1..255), whose meaning is
    the reader's, as a refusal; the library's own in the library's words
    (tagport_status_text), or in a library without them the name of its
    constant."""
    if status > 0:
        return "the reader refused the command"
    if "tagport_status_text" in FUNCTIONS:
        text = library.tagport_status_text(status)
        if text:
            return text.decode("utf-8", "replace")
    names = STATUS_NAMES.get(status)
    if names:
        return " or ".join(names)
    return "unknown status"
