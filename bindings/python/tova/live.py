"""Live frame packets from a running tova studio.

The studio passes every packet its page builds from the camera to local
programs on a TCP port of 127.0.0.1, after a one-line handshake with the
run's token:

    client: tova-packets 1 TOKEN\\n
    studio: ok\\n, then whole 2096-byte packets back to back
        or: denied\\n, and the end of the connection

Where it listens and its token are in a session file only its user may read:
$XDG_RUNTIME_DIR/tova/studio.json, or $HOME/.cache/tova/studio.json without
XDG_RUNTIME_DIR, as {"url": ..., "packets_port": N, "token": ...}.

    import tova, tova.live

    with tova.Tracker("gestures.json") as tracker:
        for packet in tova.live.packets():
            for event in tracker.update(packet):
                print(event.timestamp, event.id, event.action)
"""

from __future__ import annotations

import json
import os
import socket
import stat
from typing import Iterator, Optional

from .packet import SIZE, Packet

GREETING = "tova-packets 1"
LOCAL_HOSTS = ("127.0.0.1", "localhost", "::1")
# Longest answer line the studio sends, newline included.
_MAX_ANSWER = 64


class LiveError(Exception):
    """The live stream could not start: no studio running, an unsafe session
    file, or a refused token. `reason` is "no-studio", "unsafe-session",
    "denied" or "protocol"."""

    def __init__(self, reason: str, message: str):
        super().__init__(message)
        self.reason = reason


def session_path(environ=None) -> str:
    """The session file's path for this environment."""
    environ = os.environ if environ is None else environ
    runtime = environ.get("XDG_RUNTIME_DIR")
    base = runtime if runtime else os.path.join(environ.get("HOME") or os.path.expanduser("~"), ".cache")
    return os.path.join(base, "tova", "studio.json")


def read_session(path: Optional[str] = None) -> dict:
    """The running studio's session {"url", "packets_port", "token"}.

    Raises LiveError: "no-studio" without the file, "unsafe-session" when
    other users may read or write it (its token could have been read or
    planted) or it is not a studio's."""
    path = session_path() if path is None else os.fspath(path)
    try:
        info = os.stat(path)
    except FileNotFoundError:
        raise LiveError("no-studio", f"no tova studio is running (no session file {path}); "
                                     "start one with `make studio`") from None
    if os.name == "posix":
        if info.st_mode & 0o077:
            raise LiveError("unsafe-session", f"{path} may be read by other users "
                                              f"(mode {stat.S_IMODE(info.st_mode):o}); its token is not used: "
                                              "remove it and restart the studio")
        if info.st_uid != os.getuid():
            raise LiveError("unsafe-session", f"{path} belongs to another user; its token is not used")
    try:
        with open(path, encoding="utf-8") as stream:
            session = json.load(stream)
        port, token = session["packets_port"], session["token"]
    except (ValueError, KeyError, TypeError) as error:
        raise LiveError("unsafe-session", f"{path} is not a studio session: {error}") from None
    if not isinstance(port, int) or not isinstance(token, str):
        raise LiveError("unsafe-session", f"{path} is not a studio session: no packets_port and token")
    return session


def packets(host: Optional[str] = None, port: Optional[int] = None, token: Optional[str] = None,
            *, session: Optional[str] = None, timeout: Optional[float] = None) -> Iterator[Packet]:
    """Yields the running studio's packets as they come, as tova.Packet.

    With no port and token, both come from the session file (`session`, by
    default session_path()). Only hosts of this machine are accepted: the
    stream shows a person's movements. Ends when the studio stops. Raises
    LiveError when it cannot start ("no-studio": nothing listening;
    "denied": the studio refused the token). `timeout`, in seconds, bounds
    each wait for data (socket.timeout past it); None waits as long as it
    takes."""
    host = "127.0.0.1" if host is None else host
    if host not in LOCAL_HOSTS:
        raise LiveError("protocol", f"the packet stream is read on this machine only "
                                    f"(127.0.0.1, localhost or ::1), not {host}")
    if port is None or token is None:
        found = read_session(session)
        port = found["packets_port"] if port is None else port
        token = found["token"] if token is None else token
    try:
        connection = socket.create_connection((host, port), timeout=5)
    except OSError as error:
        raise LiveError("no-studio", f"no tova studio at {host}:{port} ({error.strerror or error}); "
                                     "start one with `make studio`") from None
    with connection:
        connection.settimeout(timeout)
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        connection.sendall(f"{GREETING} {token}\n".encode("ascii", "replace"))
        stream = connection.makefile("rb")
        answer = stream.readline(_MAX_ANSWER)
        if answer == b"denied\n":
            raise LiveError("denied", f"the tova studio at {host}:{port} refused the token")
        if answer == b"":
            raise LiveError("denied", f"the tova studio at {host}:{port} closed the connection without an answer")
        if answer != b"ok\n":
            raise LiveError("protocol", f"{host}:{port} is not a tova studio's packet stream")
        while True:
            data = stream.read(SIZE)
            if len(data) < SIZE:
                return   # the studio stopped; a cut packet is not a packet
            yield Packet(data)


__all__ = ["LiveError", "packets", "read_session", "session_path"]
