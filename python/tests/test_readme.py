# SPDX-License-Identifier: MIT
"""The sessions at the Python prompt in README.md, against the simulator."""

import doctest
from pathlib import Path

README = Path(__file__).resolve().parents[1] / "README.md"


def test_the_readme_sessions_read_the_demo_member_card(tagsim):
    tagsim("--demo-card")
    result = doctest.testfile(str(README), module_relative=False, optionflags=doctest.ELLIPSIS, verbose=False)
    assert result.attempted > 0
    assert result.failed == 0
