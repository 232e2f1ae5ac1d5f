# SPDX-License-Identifier: MIT
"""The reader simulator on a pseudo-terminal for the binding's tests.

The build runs these tests with the built package on PYTHONPATH,
TAGPORT_LIBRARY naming the built library and TAGPORT_TEST_TAGSIM the
simulator program.
"""

import os
import select
import subprocess
import tempfile
from pathlib import Path

import pytest

READY_TIMEOUT_SECONDS = 30


class Simulator:
    """tagsim serving a reader on a pseudo-terminal reached through `link`;
    `log` collects its frame log when it was started with --log."""

    def __init__(self, program: str, folder: Path, arguments: list):
        self.link = folder / "reader"
        self.log = folder / "tagsim.log"
        self._log_file = open(self.log, "wb")
        self.process = subprocess.Popen(
            [program, *arguments, "--link", str(self.link)], stdout=subprocess.PIPE, stderr=self._log_file
        )
        # Its ready line says the cards are in place and the link exists.
        ready, _, _ = select.select([self.process.stdout], [], [], READY_TIMEOUT_SECONDS)
        line = self.process.stdout.readline().decode() if ready else ""
        if not line.startswith("tagsim: serial reader on "):
            self.stop()
            raise RuntimeError(f"tagsim did not start: {line!r}")

    def commands(self) -> list:
        """The command code of every frame the reader has received so far."""
        codes = []
        for line in self.log.read_text().splitlines():
            if line.startswith("frame 02 "):
                codes.append(int(line.split()[3], 16))
        return codes

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self._log_file.close()


@pytest.fixture
def tagsim(monkeypatch):
    """A function that starts the simulator with the given arguments and
    points port 0 (COM1) at it; every simulator it started is stopped after
    the test."""
    program = os.environ.get("TAGPORT_TEST_TAGSIM")
    if not program:
        pytest.fail("TAGPORT_TEST_TAGSIM must name the tagsim program")
    started = []
    folder = tempfile.TemporaryDirectory(prefix="tagport-python-")

    def start(*arguments: str) -> Simulator:
        place = Path(folder.name) / str(len(started))
        place.mkdir()
        simulator = Simulator(program, place, list(arguments))
        started.append(simulator)
        monkeypatch.setenv("TAGPORT_COM1", str(simulator.link))
        return simulator

    yield start
    for simulator in started:
        simulator.stop()
    folder.cleanup()
