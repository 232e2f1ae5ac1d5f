# SPDX-License-Identifier: MIT
"""The binding against the reader simulator over a pseudo-terminal."""

import subprocess
import sys
import threading
from pathlib import Path

import pytest

import tagport
from tagport import MemberCard, Reader, TagportError

SOURCE_DIR = Path(__file__).resolve().parents[2]
TRANSPORT_KEY = bytes.fromhex("ffffffffffff")
DEMO_SERIAL = bytes.fromhex("3a5c719e")

HALT = 0x45
FIELD_RESET = 0x4E
WRITE = 0x47


def status(name_or_number):
    return tagport.CONSTANTS[name_or_number] if isinstance(name_or_number, str) else name_or_number


def test_member_card_read_as_the_desk_does_and_the_port_freed_on_close(tagsim):
    tagsim("--demo-card")
    with Reader() as reader:
        assert reader.status().startswith(b"TAGSIM V1.0")
        assert reader.read_member_card() == MemberCard("20240617", "8812", DEMO_SERIAL)
        # The port is opened exclusively while the reader is open.
        with pytest.raises(TagportError) as second:
            Reader()
        assert (second.value.function, second.value.status) == ("rf_init", status("TAGPORT_E_ACCESS"))
    assert reader.closed
    with pytest.raises(ValueError):
        reader.read_block(4)
    dropped = Reader()
    del dropped  # a reader dropped without close() frees the port too
    with Reader() as again:
        assert again.read_member_card().number == "20240617"


def test_a_failed_read_still_halts_the_card_and_resets_the_field(tagsim):
    simulator = tagsim("--demo-card", "--log")
    with Reader() as reader:
        with pytest.raises(TagportError):
            reader.read_member_card(key=bytes(6))
        assert simulator.commands()[-2:] == [HALT, FIELD_RESET]
        assert reader.read_member_card().password == "8812"


def select_sector_2(reader):
    reader.load_key(2, TRANSPORT_KEY)
    reader.select_card()
    reader.authenticate(2)


REFUSALS = [
    # simulator arguments, what the script does, function, status
    (["--demo-card"], lambda reader: reader.read_member_card(key=bytes(6)), "rf_authentication", 2),
    (["--no-card"], lambda reader: reader.read_member_card(), "rf_card", 1),
    (["--demo-card"], lambda reader: reader.load_key(16, TRANSPORT_KEY), "rf_load_key", "TAGPORT_E_ARGUMENT"),
    (
        ["--demo-card"],
        lambda reader: (select_sector_2(reader), reader.read_block(4)),
        "rf_read",
        3,  # block 4 lies outside the authenticated sector
    ),
    (
        ["--demo-card"],
        lambda reader: (select_sector_2(reader), reader.init_value(9, 5), reader.decrement(9, 6)),
        "rf_decrement",
        "TAGPORT_E_VALUE_TOO_SMALL",
    ),
    (
        ["--demo-card"],
        lambda reader: (select_sector_2(reader), reader.init_value(9, 0xFFFFFFFE - 5), reader.increment(9, 6)),
        "rf_increment",
        "TAGPORT_E_VALUE_OVERFLOW",
    ),
    (["--display", "4"], lambda reader: reader.display(12345), "rf_disp", "TAGPORT_E_ARGUMENT"),
    # The status probe of rf_init takes the first overlong reply; the card's
    # answer to the request does not fit its room.
    (["--demo-card", "--fault", "long-reply"], lambda reader: reader.select_card(), "rf_card", "TAGPORT_E_REPLY_TOO_LONG"),
]


@pytest.mark.parametrize("arguments, action, function, expected", REFUSALS)
def test_a_refusal_raises_one_exception_with_the_status_and_its_words(tagsim, arguments, action, function, expected):
    tagsim(*arguments)
    with Reader() as reader:
        with pytest.raises(TagportError) as caught:
            action(reader)
    error = caught.value
    assert (error.function, error.status) == (function, status(expected))
    assert error.text == tagport.status_text(error.status) and error.text
    if isinstance(expected, str) and "tagport_status_text" not in tagport.FUNCTIONS:
        assert expected in error.text
    assert str(error) == f"{function}: {error.text} (status {error.status})"


def test_no_reader_on_the_port(monkeypatch, tmp_path):
    monkeypatch.setenv("TAGPORT_COM1", str(tmp_path / "nothing"))
    with pytest.raises(TagportError) as caught:
        Reader()
    assert (caught.value.function, caught.value.status) == ("rf_init", status("TAGPORT_E_OPEN"))


def test_blocks_and_value_blocks_bytes_in_and_out(tagsim):
    simulator = tagsim("--demo-card", "--log")
    data = bytes(range(0x10, 0x20))
    with Reader() as reader:
        select_sector_2(reader)
        reader.write_block(8, data)
        assert reader.read_block(8) == data
        reader.init_value(9, 100)
        reader.increment(9, 50)
        reader.decrement(9, 30)
        assert reader.read_value(9) == 120
        with pytest.raises(TagportError):
            reader.decrement(9, 121)
        assert reader.read_value(9) == 120
        # Arguments that cannot be sent are refused before anything is sent.
        writes = simulator.commands().count(WRITE)
        for bad in (lambda: reader.write_block(8, data[:15]), lambda: reader.load_key(2, bytes(5)),
                    lambda: reader.read_block(256), lambda: reader.init_value(8, 1 << 32),
                    lambda: reader.beep(-1)):
            with pytest.raises(ValueError):
                bad()
        assert simulator.commands().count(WRITE) == writes


def test_vicinity_tags_and_a_processor_card(tagsim):
    tagsim("--processor-cards", "--vicinity-tags", "2")
    with Reader() as reader:
        tags = reader.inventory()
        assert len(tags) == 2 and all(len(tag.uid) == 8 and tag.uid[-1] == 0xE0 for tag in tags)
        uid = tags[0].uid
        reader.write_blocks(2, bytes.fromhex("0102030405060708"), uid)
        assert reader.read_blocks(2, 2, uid) == bytes.fromhex("0102030405060708")
        # With the security status byte before each block (not locked).
        assert reader.read_blocks(2, 2, uid, security=True) == bytes.fromhex("00010203040005060708")

        assert reader.activate_processor_card().endswith(b"TAGSIM-A")
        select = bytes.fromhex("00A4040008F054414753494D01")
        assert reader.transmit_apdu(select) == bytes.fromhex("6F0A8408F054414753494D01") + b"\x90\x00"
        challenge = reader.transmit_apdu(bytes.fromhex("0084000008"))
        assert len(challenge) == 10 and challenge[-2:] == b"\x90\x00"
        reader.deactivate_processor_card()


def test_one_call_at_a_time_from_several_threads(tagsim):
    # The library has no locks: two threads' exchanges interleaved on one
    # port would break each other's frames.
    tagsim("--demo-card")
    failures = []
    with Reader() as reader:

        def read_cards():
            for _ in range(5):
                try:
                    assert reader.read_member_card().number == "20240617"
                except Exception as error:  # noqa: BLE001 - reported below
                    failures.append(error)

        threads = [threading.Thread(target=read_cards) for _ in range(3)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    assert failures == []


def test_host_des_and_the_library_version():
    # The FIPS 46 example: key 133457799BBCDFF1, plaintext 0123456789ABCDEF.
    key = bytes.fromhex("133457799BBCDFF1")
    assert tagport.des_encrypt(key, bytes.fromhex("0123456789ABCDEF")) == bytes.fromhex("85E813540F0AB405")
    message = b"twelve bytes"
    sealed = tagport.des_encrypt(key, message)
    assert len(sealed) == 16
    assert tagport.des_decrypt(key, sealed) == message + bytes(4)
    assert tagport.des_encrypt(key, b"") == b""
    with pytest.raises(ValueError):
        tagport.des_encrypt(key[:7], message)
    assert tagport.library_version() == "NTX##DRVSFT-V2.0.0"


def test_the_signatures_are_the_headers_and_cover_every_export():
    # The module in use is what the header gives today.
    generated = Path(tagport._library.__file__).with_name("_signatures.py")
    fresh = subprocess.run(
        [sys.executable, str(SOURCE_DIR / "python" / "generate_signatures.py"),
         str(SOURCE_DIR / "reader" / "include" / "tagport.h"), "-"],
        check=True, capture_output=True, text=True,
    ).stdout
    assert fresh == generated.read_text(encoding="utf-8")
    # Every export the library's export list names, and no other.
    exports = [
        line.strip()
        for line in (SOURCE_DIR / "reader" / "tagport.def").read_text().splitlines()[2:]
        if line.strip() and not line.startswith(";")
    ]
    assert sorted(tagport.FUNCTIONS) == sorted(exports)
    for name, (_, parameters) in tagport.FUNCTIONS.items():
        assert len(getattr(tagport.library, name).argtypes) == len(parameters), name
