"""The binding's exception type."""


class TovaError(Exception):
    """A failure reported by libtova-c.

    str(error) is the library's message exactly as tova_last_error gave it,
    for example "Invalid frame metadata" or "Input IDs must be nonempty and
    unique". Failures to find or load the library are reported the same way.
    """
