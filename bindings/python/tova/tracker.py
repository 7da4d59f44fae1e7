"""The tracker: configuration, frames, events and queries."""

from __future__ import annotations

import ctypes
import json
import os
from dataclasses import dataclass
from typing import List, NamedTuple, Optional, Tuple, Union

from ._errors import TovaError
from ._library import Library, PathLike, load_library
from .landmarks import Landmark, Space, body_index, hand_index, side_index, space_index
from .packet import SIZE, Packet, packet_view

Config = Union[str, bytes, dict, "os.PathLike[str]"]


@dataclass(frozen=True)
class Event:
    """One input that fired in a frame.

    index is the input's position in the configuration's "inputs" (the
    argument of Tracker.active); id and action are the input's texts;
    timestamp is the timestamp_ms of the frame that fired it.
    """

    index: int
    id: str
    action: str
    timestamp: int


class Coordinate(NamedTuple):
    """A landmark position: x, y, z in the requested space and the
    landmark's visibility (always 1.0 for hand landmarks)."""

    x: float
    y: float
    z: float
    visibility: float


def _names_a_file(text: str) -> bool:
    """Whether a str configuration is meant as a path: it is one line that is
    not an object's or a list's text and either names an existing file or,
    not being JSON, names a folder or has a file extension
    ("configs/raise", "gestures.jsn"). A leading byte-order mark belongs to
    the text, as the library reads it."""
    if "\n" in text or "\0" in text:
        return False
    body = text.lstrip("\ufeff").lstrip(" \t\r")
    if body.startswith("{"):
        return False
    if os.path.isfile(text):
        return True
    if body.startswith("[") or ("/" not in text and os.sep not in text and not os.path.splitext(text)[1]):
        return False
    try:
        json.loads(body)
    except ValueError:
        return True
    return False


def _config_text(config: Config) -> bytes:
    """The configuration as JSON bytes: a dict is serialised, a path-like
    object is read, and a str is the JSON text itself unless it names an
    existing file or looks like a path (then a missing file is reported as
    one, not as bad JSON). Text with a NUL byte is refused, as the library
    would read only up to it."""
    source = "the configuration"
    if isinstance(config, dict):
        text = json.dumps(config).encode("utf-8")
    elif isinstance(config, (bytes, bytearray)):
        text = bytes(config)
    elif isinstance(config, str) and not _names_a_file(config):
        # Not a file: the text goes to the library, so malformed JSON is
        # reported with the library's own message.
        text = config.encode("utf-8")
    elif isinstance(config, (str, os.PathLike)):
        source = os.fspath(config)
        with open(config, "rb") as stream:
            text = stream.read()
    else:
        raise TypeError(f"a configuration is JSON text, a dict or a path, not {type(config).__name__}")
    if b"\0" in text:
        raise ValueError(f"{source} contains a NUL byte; a configuration is UTF-8 JSON text")
    return text


@dataclass(frozen=True)
class Status:
    """Why calibration has (not) completed, after the latest frame.

    reason is a key ("collecting", "shoulders_swapped", "tracked", ...),
    text the reason with its numbers as `tova replay` words it, advice what
    the person in front of the camera can do ("stand still: 4 of 10 still
    frames", "the image looks mirrored"; the text when nothing is asked of
    anyone), calibrated whether calibration has completed.
    """

    reason: str
    text: str
    advice: str
    calibrated: bool


@dataclass(frozen=True)
class Check:
    """The library's verdict on a configuration, with the place of a fault.

    message is the library's text exactly ("" when ok); path the keys and
    indices from the root ("inputs[0].steps[1].cell[2]", "" when the fault
    concerns the whole document); hint what would do and what is wrong in
    plain words ("1..27; 30 is above 27", "did you mean right_wrist?", ""
    when nothing helps); line, column (bytes) and column_characters (code
    points: an index into a str) are 1-based, where the faulty value starts
    or a JSON syntax error lies, None when not known.
    """

    ok: bool
    message: str
    path: str
    hint: str
    line: Optional[int] = None
    column: Optional[int] = None
    column_characters: Optional[int] = None


def _text(value: Optional[bytes]) -> str:
    # The inspection library answers NULL for a live tracker only when
    # memory runs out.
    if value is None:
        raise MemoryError("libtova-inspect ran out of memory")
    return value.decode("utf-8", "replace")


def check(config: Config, *, library: Union[Library, PathLike, None] = None) -> Check:
    """Judges a configuration (JSON text, bytes, a dict or a path, as Tracker
    takes it) exactly as creating a tracker would, without making one, and
    says where it is wrong: what `tova check --json` prints for it."""
    library = library if isinstance(library, Library) else load_library(library)
    verdict = json.loads(_text(library.inspect.tova_inspect_check(_config_text(config))))
    return Check(verdict["ok"], verdict["message"], verdict["path"], verdict["hint"],
                 verdict.get("line"), verdict.get("column"), verdict.get("column_characters"))


def _packet_buffer(packet) -> ctypes.Array:
    if isinstance(packet, Packet):
        return (ctypes.c_char * SIZE).from_buffer(packet.buffer())
    view = packet_view(packet)
    return (ctypes.c_char * SIZE).from_buffer_copy(view if view.c_contiguous else view.tobytes())


class Tracker:
    """A gesture tracker over one configuration.

    Create it with the configuration (JSON text, a dict, or a path to a JSON
    file); hand it one packet per frame with update(); read the events it
    returns. Close it with close() or use it as a context manager. Every
    failure of the library raises TovaError with the library's message.
    """

    def __init__(self, config: Config, *, library: Union[Library, PathLike, None] = None):
        self._handle = None
        self._library = library if isinstance(library, Library) else load_library(library)
        self._lib = self._library.lib
        self._inspect = self._library.inspect
        text = _config_text(config)
        handle = self._lib.tova_create(text)
        if not handle:
            raise self._library.failure()
        self._handle = handle

    # -- lifetime -------------------------------------------------------------

    def close(self) -> None:
        """Destroys the native tracker; further calls raise ValueError."""
        handle, self._handle = self._handle, None
        if handle:
            self._lib.tova_destroy(handle)

    @property
    def closed(self) -> bool:
        return not self._handle

    def __enter__(self) -> "Tracker":
        self._live()
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def __del__(self):
        # A half-constructed tracker has no _lib; nothing to free then.
        if getattr(self, "_handle", None):
            self.close()

    def _live(self):
        if not self._handle:
            raise ValueError("operation on a closed tracker")
        return self._handle

    @property
    def library(self) -> Library:
        return self._library

    # -- configuration --------------------------------------------------------

    def load(self, config: Config) -> None:
        """Replaces the configuration. On failure nothing changes; on success
        calibration, matching state and the latest frame start afresh."""
        handle = self._live()
        text = _config_text(config)
        if self._lib.tova_load(handle, text) != 0:
            raise self._library.failure()

    def export(self) -> str:
        """The current configuration as canonical JSON text."""
        handle = self._live()
        needed = self._lib.tova_export(handle, None, 0)
        while needed:
            buffer = ctypes.create_string_buffer(needed)
            written = self._lib.tova_export(handle, buffer, needed)
            if written == needed:
                return buffer.raw[: needed - 1].decode("utf-8")
            needed = written
        raise self._library.failure()

    # -- frames ---------------------------------------------------------------

    def update(self, packet: Union[Packet, bytes, bytearray, memoryview]) -> List[Event]:
        """Hands one frame to the tracker and returns the events it fired.

        packet is a Packet or any 2096 bytes laid out like one (bytes,
        bytearray, memoryview or another buffer); anything else raises
        TypeError, a buffer of another size ValueError. A packet with
        a bad header raises TovaError("Invalid frame metadata") after the
        tracker has reset its matching state.
        """
        handle = self._live()
        buffer = _packet_buffer(packet)
        count = self._lib.tova_update(handle, buffer)
        if count < 0:
            raise self._library.failure()
        if count == 0:
            return []
        timestamp = int.from_bytes(bytes(buffer[0:8]), "little", signed=True)
        events = []
        for position in range(count):
            input_id = self._lib.tova_event_id(handle, position).decode("utf-8")
            action = self._lib.tova_event_action(handle, position).decode("utf-8")
            index = self._inspect.tova_inspect_event_input(handle, position)
            events.append(Event(index, input_id, action, timestamp))
        return events

    def reset(self, full: bool = False) -> None:
        """Forgets the gesture in progress and the latest frame; with
        full=True also the calibration, so the person must stand still again,
        and the frame order, so timestamps may start again from 0."""
        self._lib.tova_reset(self._live(), 1 if full else 0)

    # -- queries --------------------------------------------------------------

    def active(self, index: int) -> bool:
        """Whether the gesture of input `index` (its position in "inputs")
        fired and is still being held."""
        if isinstance(index, bool) or not isinstance(index, int) or index < 0:
            raise ValueError(f"input index must be an int of 0 or more, not {index!r}")
        return self._lib.tova_active(self._live(), min(index, 0xFFFFFFFF)) == 1

    def coordinate(self, landmark: Landmark, space: Union[Space, int, str] = Space.IMAGE) -> Optional[Coordinate]:
        """Body landmark 0..33 (or its name, e.g. "left_wrist" or "head") of
        the latest frame in `space`, or None when the frame has no usable
        value for it."""
        out = (ctypes.c_float * 4)()
        if not self._lib.tova_coordinate(self._live(), body_index(landmark), space_index(space), out):
            return None
        return Coordinate(*out)

    def hand_coordinate(self, side: Union[int, str], landmark: Landmark,
                        space: Union[Space, int, str] = Space.IMAGE) -> Optional[Coordinate]:
        """Hand landmark 0..20 (or its name, e.g. "index_tip") of the hand on
        `side` (0/"left" or 1/"right"), or None when no such hand was
        assigned or the value is unavailable."""
        out = (ctypes.c_float * 4)()
        if not self._lib.tova_hand_coordinate(self._live(), side_index(side), hand_index(landmark),
                                              space_index(space), out):
            return None
        return Coordinate(*out)

    # -- inspection -----------------------------------------------------------

    def input_index(self, input_id: str) -> int:
        """The position in "inputs" of the input with this id, or -1."""
        handle = self._live()
        wanted = input_id.encode("utf-8")
        for index in range(self._inspect.tova_inspect_input_count(handle)):
            if self._inspect.tova_inspect_input_id(handle, index) == wanted:
                return index
        return -1

    def _input(self, which: Union[int, str]) -> int:
        """An input's index, given it or its id; ValueError when there is no such input."""
        if isinstance(which, str):
            index = self.input_index(which)
            if index < 0:
                raise ValueError(f"the configuration has no input {which!r}")
            return index
        if isinstance(which, bool) or not isinstance(which, int):
            raise TypeError(f"an input is its index or its id, not {type(which).__name__}")
        count = self._inspect.tova_inspect_input_count(self._live())
        if not 0 <= which < count:
            raise ValueError(f"input index {which} is outside 0..{count - 1}")
        return which

    def status(self) -> Status:
        """Why calibration has (not) completed, after the latest frame the
        tracker processed (a refused packet changes nothing here)."""
        handle = self._live()
        return Status(_text(self._inspect.tova_inspect_status_reason(handle)),
                      _text(self._inspect.tova_inspect_status_text(handle)),
                      _text(self._inspect.tova_inspect_status_advice(handle)),
                      self._inspect.tova_inspect_status_calibrated(handle) == 1)

    def explain(self, which: Union[int, str]) -> List[str]:
        """The state of an input's matchers (given its index or id) after the
        latest frame, one line per matcher as `tova replay --explain` words
        it: "running step 2/3 \"up\" since 1200 ms, reached a b; left_wrist
        (3.21, 4.50)"; a mirrored input's second line starts "mirrored: "."""
        index = self._input(which)
        return _text(self._inspect.tova_inspect_explain(self._live(), index)).splitlines()

    def grid_to_image(self, gx: float, gy: float, calibrated: bool = True) -> Optional[Tuple[float, float]]:
        """The image point (normalised 0..1, as the camera sees it) of grid
        point (gx, gy), through the grid anchored at calibration
        (calibrated=True, where inputs are tested by default) or the live
        one that follows the shoulders; None while that grid is not known."""
        return self._map(self._inspect.tova_inspect_grid_to_image, gx, gy, calibrated)

    def image_to_grid(self, x: float, y: float, calibrated: bool = True) -> Optional[Tuple[float, float]]:
        """The grid point of image point (x, y); the inverse of grid_to_image."""
        return self._map(self._inspect.tova_inspect_image_to_grid, x, y, calibrated)

    def _map(self, function, a: float, b: float, calibrated: bool) -> Optional[Tuple[float, float]]:
        first, second = ctypes.c_float(), ctypes.c_float()
        if not function(self._live(), 1 if calibrated else 0, a, b, ctypes.byref(first), ctypes.byref(second)):
            return None
        return (first.value, second.value)

    def __repr__(self) -> str:
        return f"<tova.Tracker {'closed' if self.closed else 'open'}>"
