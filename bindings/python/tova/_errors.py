"""The binding's exception type."""

from typing import Optional


class TovaError(Exception):
    """A failure reported by libtova-c.

    str(error) is the library's message exactly as tova_last_error gave it,
    for example "Invalid frame metadata" or "Input IDs must be nonempty and
    unique", except that bytes which are not UTF-8 (a parser's message may
    quote part of a character) read as U+FFFD; message_bytes holds the
    library's bytes exactly. Failures to find or load the library are
    reported the same way.
    """

    def __init__(self, message: str = "", message_bytes: Optional[bytes] = None):
        super().__init__(message)
        self.message_bytes = message.encode("utf-8") if message_bytes is None else message_bytes
