# SPDX-License-Identifier: MIT
"""The one exception the binding raises for a status that is not 0."""

from ._library import status_text


class TagportError(Exception):
    """A library function returned a status other than 0.

    Attributes:
        function: the library function that returned it, such as "rf_read".
        status: the status number: 1..255 the reader refused the command (its
            reply status, whose meaning is the reader's), negative a
            condition the library found (a TAGPORT_E_ constant of tagport.h).
        text: the status in words.
    """

    def __init__(self, function: str, status: int):
        self.function = function
        self.status = status
        self.text = status_text(status)
        super().__init__(f"{function}: {self.text} (status {status})")
