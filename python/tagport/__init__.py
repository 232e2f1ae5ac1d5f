# SPDX-License-Identifier: MIT
"""tagport: the contactless card reader from Python, through libtagport.

    >>> import tagport
    >>> with tagport.Reader() as reader:
    ...     card = reader.read_member_card()

Reader opens the reader (a USB reader when one is plugged in, else a serial
port) and offers what scripts use: the reader's status, buzzer and display,
ISO 14443-A memory cards (keys, blocks, value blocks, the front desk's
member card read), ISO 15693 tags (inventory, blocks) and type A processor
cards (APDUs). des_encrypt and des_decrypt run the library's DES on this
computer. Every failure is a TagportError carrying the library's status.

`library` is libtagport itself, every one of its exports typed from
tagport.h, for what Reader does not cover; CONSTANTS holds the header's
status and size constants.
"""

from __future__ import annotations

import ctypes

from ._library import CONSTANTS, FUNCTIONS, call, library, status_text
from .errors import TagportError
from .reader import MEMBER_CARD_KEY, MemberCard, Reader, VicinityTag, card_text

__all__ = [
    "CONSTANTS",
    "FUNCTIONS",
    "MEMBER_CARD_KEY",
    "MemberCard",
    "Reader",
    "TagportError",
    "VicinityTag",
    "card_text",
    "des_decrypt",
    "des_encrypt",
    "library",
    "library_version",
    "status_text",
]

__version__ = "1.0.0"

DES_KEY_SIZE = 8
DES_BLOCK_SIZE = 8


def library_version() -> str:
    """The library's version text, "NTX##DRVSFT-V2.0.0"."""
    text = ctypes.create_string_buffer(19)
    status = call("lib_ver", text)
    if status != 0:
        raise TagportError("lib_ver", status)
    return text.value.decode("ascii")


def _des(function: str, key: bytes, data: bytes) -> bytes:
    key, data = bytes(key), bytes(data)
    if len(key) != DES_KEY_SIZE:
        raise ValueError(f"a DES key is {DES_KEY_SIZE} bytes, not {len(key)}")
    if len(data) > 0xFFFF:
        raise ValueError("at most 65535 bytes a call")
    if not data:
        return b""
    size = -(-len(data) // DES_BLOCK_SIZE) * DES_BLOCK_SIZE
    output = (ctypes.c_uint8 * size)()
    status = call(
        function,
        (ctypes.c_uint8 * DES_KEY_SIZE).from_buffer_copy(key),
        (ctypes.c_uint8 * len(data)).from_buffer_copy(data),
        len(data),
        output,
    )
    if status != 0:
        raise TagportError(function, status)
    return bytes(output)


def des_encrypt(key: bytes, data: bytes) -> bytes:
    """DES in ECB mode on this computer (no reader involved): `data` in
    blocks of 8 bytes, the last one completed with zero bytes, under the
    8-byte `key` (parity bits ignored). Returns whole blocks."""
    return _des("rf_encrypt", key, data)


def des_decrypt(key: bytes, data: bytes) -> bytes:
    """The inverse of des_encrypt."""
    return _des("rf_decrypt", key, data)
