# SPDX-License-Identifier: MIT
"""A card reader opened through libtagport, with bytes in and bytes out."""

from __future__ import annotations

import codecs
import ctypes
import threading
from dataclasses import dataclass
from typing import Optional

from ._library import CONSTANTS, call, library
from .errors import TagportError

# The library has no locks and keeps its state per process: one call at a
# time, whichever thread and whichever Reader make it. ctypes lets go of the
# interpreter lock during a call, so the binding holds this one instead.
_lock = threading.RLock()

MAX_REPLY = CONSTANTS["TAGPORT_MAX_REPLY"]
INVENTORY_ROOM = CONSTANTS["TAGPORT_INVENTORY_ROOM"]

BLOCK_SIZE = 16
KEY_SIZE = 6
VICINITY_BLOCK_SIZE = 4
VICINITY_UID_SIZE = 8

# The front desk's member card: sector 1 under this key A; block 4 holds the
# card number, block 5 the password, each text cut at its first zero byte.
MEMBER_CARD_KEY = bytes.fromhex("1f8e2d7c6b5a")
MEMBER_CARD_SECTOR = 1
# What the desk passes to rf_reset after a card read (the reader's unit).
FIELD_RESET_TIME = 10


def _buffer(size: int):
    return (ctypes.c_uint8 * size)()


def _input(data: bytes, size: Optional[int], what: str):
    """`data` as a C array, after checking that it has `size` bytes."""
    data = bytes(data)
    if size is not None and len(data) != size:
        raise ValueError(f"{what} must be {size} bytes, not {len(data)}")
    return (ctypes.c_uint8 * max(len(data), 1)).from_buffer_copy(data.ljust(1, b"\0"))


def _check(function: str, status: int) -> None:
    if status != 0:
        raise TagportError(function, status)


def _reply_length(room: int) -> int:
    """The data length of the reply the last call received, within `room`."""
    return min(library.rf_get_datalen(), room)


def _gbk_with_euro(error: UnicodeDecodeError):
    # GBK as Windows (and the desk program) reads it: the single byte 0x80
    # is the euro sign; anything else undecodable is replaced.
    if error.object[error.start : error.start + 1] == b"\x80":
        return "\u20ac", error.start + 1
    return "\ufffd", error.start + 1


codecs.register_error("tagport-gbk", _gbk_with_euro)


def card_text(block: bytes) -> str:
    """A member card block as the desk reads it: the bytes before the first
    zero byte, without blanks and control characters at either end, read as
    GBK."""
    text = block.split(b"\0", 1)[0].strip(bytes(range(0x21)))
    return text.decode("gbk", "tagport-gbk")


@dataclass(frozen=True)
class MemberCard:
    """A member card as the front desk reads it."""

    number: str
    password: str
    serial: bytes  # the card's 4-byte serial number, in the order the reader sent it


@dataclass(frozen=True)
class VicinityTag:
    """An ISO 15693 tag that answered an inventory."""

    dsfid: int
    uid: bytes  # 8 bytes, least significant first (the last is 0xE0)


class Reader:
    """The card reader, opened with rf_init and closed with rf_exit.

    A USB reader, when one is plugged in, is always the one opened (port and
    baud then do not count); otherwise serial port `port` (0 = COM1; on Linux
    the device in $TAGPORT_COM<port+1>, else /dev/ttyS<port>) at `baud` bits
    per second. Use it as a context manager, or call close().

    Every method raises TagportError when a library call returns a status
    other than 0, and ValueError for arguments that cannot be sent (wrong
    lengths, numbers that do not fit their parameter's C type) before
    anything is sent.
    """

    def __init__(self, port: int = 0, baud: int = 115200):
        self._handle = 0
        with _lock:
            handle = call("rf_init", port, baud)
        if handle <= 0:
            raise TagportError("rf_init", handle)
        self._handle = handle

    # ---- the link ---------------------------------------------------------

    @property
    def handle(self) -> int:
        """The reader handle rf_init returned (0 once closed)."""
        return self._handle

    @property
    def closed(self) -> bool:
        return self._handle == 0

    def close(self) -> None:
        """Closes the reader; closing a closed reader does nothing."""
        if self._handle == 0:
            return
        handle, self._handle = self._handle, 0
        with _lock:
            _check("rf_exit", call("rf_exit", handle))

    def __enter__(self) -> Reader:
        return self

    def __exit__(self, exc_type, exc, traceback) -> None:
        if exc is None:
            self.close()
            return
        try:
            self.close()
        except TagportError:
            pass  # the exception already on its way says more

    def __del__(self) -> None:
        # A reader dropped without close() frees its port all the same.
        try:
            self.close()
        except Exception:  # noqa: BLE001 - nothing to report to at collection time
            pass

    def __repr__(self) -> str:
        return f"<tagport.Reader handle={self._handle}>" if self._handle else "<tagport.Reader closed>"

    def _call(self, function: str, *arguments) -> None:
        if self._handle == 0:
            raise ValueError("the reader is closed")
        with _lock:
            _check(function, call(function, self._handle, *arguments))

    def status(self) -> bytes:
        """The reader's status data (a text such as b"TAGSIM V1.0\\0")."""
        data = _buffer(20)
        with _lock:
            self._call("rf_get_status", data)
            return bytes(data[: _reply_length(len(data))])

    # ---- buzzer and display ----------------------------------------------

    def beep(self, duration: int = 10) -> None:
        """Sounds the buzzer for `duration`, in the reader's unit (0..65535)."""
        self._call("rf_beep", duration)

    def display(self, value: int, point: int = 0) -> None:
        """Shows the number `value` (0..65535; 0..9999 on a four-digit
        display) on the LED display, with a decimal point on the `point`-th
        digit from the right (1..4; 0 for none)."""
        self._call("rf_disp", point, value)

    def display_text(self, text: str) -> None:
        """Shows a number given as text ("-1.5", "12.34": digits, "-", at most
        one "." after a digit, at most eight characters besides it)."""
        data = text.encode("ascii")
        self._call("rf_disp_val", len(data), data)

    # ---- ISO 14443-A memory cards ----------------------------------------

    def reset_field(self, time: int = FIELD_RESET_TIME) -> None:
        """Switches the RF field off for `time` (the reader's unit); every
        card in the field starts again."""
        self._call("rf_reset", time)

    def load_key(self, sector: int, key: bytes, mode: int = 0) -> None:
        """Loads the 6-byte `key` into the reader for `sector` (0..15) and key
        `mode` (the reader's: 0 key A, 4 key B on the usual readers)."""
        self._call("rf_load_key", mode, sector, _input(key, KEY_SIZE, "key"))

    def select_card(self, mode: int = 1) -> bytes:
        """Wakes a card (request `mode`: 0 idle cards only, 1 halted cards
        too), resolves and selects it; returns its 4-byte serial number in
        the order the reader sent it."""
        serial = ctypes.c_uint32()
        self._call("rf_card", mode, ctypes.byref(serial))
        return bytes(serial)

    def authenticate(self, sector: int, mode: int = 0, key: Optional[bytes] = None) -> None:
        """Authenticates `sector` of the selected card with the key loaded for
        (mode, sector), or with the 6-byte `key` sent in the command."""
        if key is None:
            self._call("rf_authentication", mode, sector)
        else:
            self._call(
                "rf_authentication_key", mode, sector, _input(key, KEY_SIZE, "key")
            )

    def read_block(self, block: int) -> bytes:
        """The 16 bytes of `block` (0..255) of the authenticated sector."""
        data = _buffer(BLOCK_SIZE)
        self._call("rf_read", block, data)
        return bytes(data)

    def write_block(self, block: int, data: bytes) -> None:
        """Writes 16 bytes to `block` of the authenticated sector."""
        self._call("rf_write", block, _input(data, BLOCK_SIZE, "block data"))

    def halt(self) -> None:
        """Halts the selected card (a request with mode 1 wakes it again)."""
        self._call("rf_halt")

    # ---- value blocks (the selected card, its sector authenticated) ------

    def init_value(self, block: int, value: int) -> None:
        """Makes `block` a value block holding `value` (0..0xFFFFFFFE)."""
        self._call("rf_initval", block, value)

    def read_value(self, block: int) -> int:
        """The value of value block `block`; TAGPORT_E_VALUE_FORMAT when its
        copies disagree."""
        value = ctypes.c_uint32()
        self._call("rf_readval", block, ctypes.byref(value))
        return value.value

    def increment(self, block: int, amount: int) -> None:
        """Adds `amount` to the value block (TAGPORT_E_VALUE_OVERFLOW, card
        unchanged, when the sum would reach 0xFFFFFFFF)."""
        self._call("rf_increment", block, amount)

    def decrement(self, block: int, amount: int) -> None:
        """Takes `amount` from the value block (TAGPORT_E_VALUE_TOO_SMALL,
        card unchanged, when the value is smaller)."""
        self._call("rf_decrement", block, amount)

    # ---- the member card -------------------------------------------------

    def read_member_card(self, key: bytes = MEMBER_CARD_KEY, sector: int = MEMBER_CARD_SECTOR) -> MemberCard:
        """Reads the member card on the reader as the front desk does: loads
        `key` as key A of `sector`, selects the card, authenticates, reads the
        card number (the sector's first block) and the password (its second)
        and, whatever happened, halts the card and resets the field."""
        with _lock:
            try:
                self.load_key(sector, key)
                serial = self.select_card(1)
                self.authenticate(sector)
                number = self.read_block(4 * sector)
                password = self.read_block(4 * sector + 1)
            finally:
                if self._handle:
                    # As the desk does: the next read starts afresh whatever
                    # these two answer.
                    library.rf_halt(self._handle)
                    library.rf_reset(self._handle, FIELD_RESET_TIME)
        return MemberCard(card_text(number), card_text(password), serial)

    # ---- ISO 15693 vicinity tags -----------------------------------------

    def inventory(self, afi: Optional[int] = None, single_slot: bool = False) -> list[VicinityTag]:
        """The tags in the field (of application family `afi` when given), as
        a list of VicinityTag. In sixteen slots tags whose answers collided
        are not listed."""
        flags = (1 if afi is not None else 0) | (2 if single_slot else 0)
        out = _buffer(INVENTORY_ROOM)
        if self._handle == 0:
            raise ValueError("the reader is closed")
        with _lock:
            status = call("rf_inventory", self._handle, flags, afi or 0, out)
        if status == 1 and not single_slot:
            return []  # sixteen slots, no tag
        _check("rf_inventory", status)
        entry = 1 + VICINITY_UID_SIZE
        count = max(out[0] - 1, 0) // entry
        return [
            VicinityTag(out[1 + i * entry], bytes(out[2 + i * entry : 1 + (i + 1) * entry])) for i in range(count)
        ]

    def _vicinity_address(self, uid: Optional[bytes], selected: bool):
        """Flag bits and UID argument: the tag with `uid`, the selected tag,
        or (neither) any tag that answers."""
        if uid is not None:
            return 2, _input(uid, VICINITY_UID_SIZE, "uid")
        return (1 if selected else 0), None

    def read_blocks(
        self, first: int, count: int, uid: Optional[bytes] = None, *, selected: bool = False, security: bool = False
    ) -> bytes:
        """`count` 4-byte blocks from block `first` of the tag with `uid` (or
        the selected tag, or any tag). With `security` each block comes after
        its security status byte (bit 0: locked)."""
        flags, uid_argument = self._vicinity_address(uid, selected)
        flags |= 4 if security else 0
        out = _buffer(MAX_REPLY)
        self._call("rf_read_mulblock", flags, first, count, uid_argument, out)
        return bytes(out[1 : 1 + min(out[0], MAX_REPLY - 1)])

    def write_blocks(self, first: int, data: bytes, uid: Optional[bytes] = None, *, selected: bool = False) -> None:
        """Writes `data` (whole 4-byte blocks, at most 60) from block `first`
        of the tag with `uid` (or the selected tag, or any tag)."""
        if len(data) % VICINITY_BLOCK_SIZE or not 0 < len(data) <= 60 * VICINITY_BLOCK_SIZE:
            raise ValueError("data must be 1 to 60 whole blocks of 4 bytes")
        flags, uid_argument = self._vicinity_address(uid, selected)
        count = len(data) // VICINITY_BLOCK_SIZE
        self._call("rf_write_mulblock", flags, first, count, uid_argument, _input(data, None, "data"))

    # ---- ISO 14443-4 type A processor cards ------------------------------

    def activate_processor_card(self) -> bytes:
        """Activates the type A processor card in the field; returns its
        answer to select (ATS)."""
        reply = _buffer(MAX_REPLY)
        with _lock:
            self._call("rf_pro_rst", reply)
            return bytes(reply[: _reply_length(MAX_REPLY)])

    def transmit_apdu(self, apdu: bytes, header: bytes = b"\0\0\0") -> bytes:
        """Sends a command APDU (at most 246 bytes) to the activated card and
        returns its response APDU, status word included. `header`: the three
        header bytes of the reader's transmit command, passed as they are."""
        apdu, header = bytes(apdu), bytes(header)
        if len(apdu) > 246:
            raise ValueError("an APDU can be at most 246 bytes here")
        if len(header) != 3:
            raise ValueError("header must be 3 bytes")
        buffer = _input(header + bytes([len(apdu)]) + apdu, None, "APDU")
        reply = _buffer(MAX_REPLY)
        with _lock:
            self._call("rf_pro_trn", buffer, reply)
            return bytes(reply[: _reply_length(MAX_REPLY)])

    def deactivate_processor_card(self) -> None:
        """Deactivates the processor card."""
        self._call("rf_pro_halt")
