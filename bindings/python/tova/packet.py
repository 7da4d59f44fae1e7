"""Frame packets and recordings.

A frame packet is the 2096-byte little-endian record the tracker reads once
per video frame:

    offset  0  int64   timestamp_ms  (0 or more, growing)
    offset  8  uint64  sequence      (growing)
    offset 16  float   aspect        (image width / height)
    offset 20  uint32  hand_count    (0 to 2)
    offset 24  uint32  world_hands   (bit i: hand i has world coordinates)
    offset 28          33 body landmarks of 8 floats:
                       x, y, z, visibility, world x, y, z, world flag (1.0)
    offset 1084        2 hands x 21 landmarks of 6 floats:
                       x, y, z, world x, y, z
    offset 2092        4 unused bytes

A recording is a file of whole packets back to back and nothing else, the
format the command-line tool reads and writes.
"""

from __future__ import annotations

import os
import secrets
import stat
import struct
from typing import BinaryIO, Iterable, Iterator, Mapping, Optional, Sequence, Union

from .landmarks import HAND_LANDMARKS, POSE_LANDMARKS, body_index

SIZE = 2096

_HEADER = struct.Struct("<qQfII")
_POSE = struct.Struct("<8f")
_HAND = struct.Struct("<6f")
_POSE_OFFSET = 28
_HANDS_OFFSET = 1084
_HAND_STRIDE = HAND_LANDMARKS * _HAND.size
MAX_HANDS = 2

Source = Union[str, "os.PathLike[str]", BinaryIO]


def _plain(value, dims: int, what: str):
    """Turns an array with a shape (numpy or alike) into nested lists.

    Nothing is imported for this: any object with `shape` and `tolist` works,
    so numpy is used when the host has it and never required.
    """
    shape = getattr(value, "shape", None)
    if shape is None or not hasattr(value, "tolist"):
        return value
    if len(shape) != dims:
        raise ValueError(f"{what} array must have {dims} dimensions, not shape {tuple(shape)}")
    return value.tolist()


def _point(value, size: int, names: Sequence[str], defaults: Sequence[float], what: str) -> list:
    """Reads one landmark from a sequence or an object with x, y, ... attributes.

    The first two values are required; the rest take `defaults`. Extra values
    in a sequence (a detector's presence score, say) are ignored.
    """
    if hasattr(value, names[0]) and not isinstance(value, (tuple, list)):
        result = []
        for position, name in enumerate(names[:size]):
            item = getattr(value, name, None)
            if item is None:
                if position < 2:
                    raise ValueError(f"{what} has no {name}")
                item = defaults[position - 2]
            result.append(float(item))
        return result
    try:
        items = [float(item) for item in value]
    except TypeError:
        raise TypeError(f"{what} must be a sequence of numbers or have x and y, not {value!r}") from None
    if len(items) < 2:
        raise ValueError(f"{what} needs at least x and y, got {len(items)} values")
    items = items[:size]
    return items + list(defaults[len(items) - 2 : size - 2])


def _world(value, what: str) -> list:
    if hasattr(value, "x") and not isinstance(value, (tuple, list)):
        return [float(value.x), float(value.y), float(value.z)]
    items = [float(item) for item in value]
    if len(items) < 3:
        raise ValueError(f"{what} needs world x, y and z, got {len(items)} values")
    return items[:3]


def _entries(values, what: str) -> list:
    """Landmarks as a list of (index, value): a sequence in detector order or
    a mapping keyed by index or name."""
    if isinstance(values, Mapping):
        return [(body_index(key), value) for key, value in values.items()]
    values = list(_plain(values, 2, what))
    if len(values) > POSE_LANDMARKS:
        raise ValueError(f"{what} has {len(values)} landmarks; a packet holds {POSE_LANDMARKS}")
    return list(enumerate(values))


class Packet:
    """One mutable 2096-byte frame packet.

    Build one field by field (set_pose, set_hand) or at once with
    Packet.from_landmarks; bytes(packet) is the wire form the tracker and the
    recordings use.
    """

    SIZE = SIZE

    __slots__ = ("_data",)

    def __init__(self, data=None, *, timestamp_ms: int = 0, sequence: int = 0, aspect: float = 1.0):
        """A packet copied from `data` (2096 bytes), or an empty one with the
        given header: no body landmarks, no hands."""
        if data is not None:
            data = bytes(data)
            if len(data) != SIZE:
                raise ValueError(f"a packet is {SIZE} bytes, not {len(data)}")
            self._data = bytearray(data)
        else:
            self._data = bytearray(SIZE)
            self.timestamp_ms = timestamp_ms
            self.sequence = sequence
            self.aspect = aspect

    # -- header -------------------------------------------------------------

    def _header(self) -> tuple:
        return _HEADER.unpack_from(self._data, 0)

    def _set_header(self, position: int, value) -> None:
        fields = list(self._header())
        fields[position] = value
        try:
            _HEADER.pack_into(self._data, 0, *fields)
        except struct.error as error:
            raise ValueError(f"header value {value!r} does not fit: {error}") from None

    timestamp_ms = property(lambda self: self._header()[0], lambda self, v: self._set_header(0, int(v)))
    sequence = property(lambda self: self._header()[1], lambda self, v: self._set_header(1, int(v)))
    aspect = property(lambda self: self._header()[2], lambda self, v: self._set_header(2, float(v)))
    hand_count = property(lambda self: self._header()[3], lambda self, v: self._set_header(3, int(v)))
    world_hands = property(lambda self: self._header()[4], lambda self, v: self._set_header(4, int(v)))

    # -- body landmarks -----------------------------------------------------

    def set_pose(self, landmark, x: float, y: float, z: float = 0.0, visibility: float = 1.0,
                 world: Optional[Sequence[float]] = None) -> "Packet":
        """Sets body landmark `landmark` (0..32 or its name). With `world`
        (x, y, z) the world coordinates are stored and flagged present."""
        index = self._pose_index(landmark)
        wx, wy, wz, flag = (0.0, 0.0, 0.0, 0.0) if world is None else (*_world(world, "world"), 1.0)
        _POSE.pack_into(self._data, _POSE_OFFSET + _POSE.size * index,
                        x, y, z, visibility, wx, wy, wz, flag)
        return self

    def set_pose_world(self, landmark, x: float, y: float, z: float) -> "Packet":
        """Sets and flags the world coordinates of a body landmark, keeping
        its image coordinates."""
        index = self._pose_index(landmark)
        offset = _POSE_OFFSET + _POSE.size * index + 16
        struct.pack_into("<4f", self._data, offset, x, y, z, 1.0)
        return self

    def clear_pose(self, landmark) -> "Packet":
        """Marks a body landmark absent (all zero)."""
        index = self._pose_index(landmark)
        _POSE.pack_into(self._data, _POSE_OFFSET + _POSE.size * index, *([0.0] * 8))
        return self

    def pose(self, landmark) -> tuple:
        """The eight floats of a body landmark: x, y, z, visibility, world x,
        y, z and the world flag."""
        index = self._pose_index(landmark)
        return _POSE.unpack_from(self._data, _POSE_OFFSET + _POSE.size * index)

    @staticmethod
    def _pose_index(landmark) -> int:
        index = body_index(landmark)
        if index >= POSE_LANDMARKS:
            raise ValueError("the head is derived by the tracker and has no place in a packet")
        return index

    # -- hands --------------------------------------------------------------

    def set_hand(self, hand: int, landmarks, world=None) -> "Packet":
        """Stores hand `hand` (0 or 1): 21 landmarks (x, y[, z]) and
        optionally their 21 world (x, y, z). hand_count grows to include it
        and its world bit is set or cleared."""
        if hand not in (0, 1):
            raise ValueError(f"hand must be 0 or 1, not {hand!r}")
        points = list(_plain(landmarks, 2, "hand"))
        if len(points) != HAND_LANDMARKS:
            raise ValueError(f"a hand has {HAND_LANDMARKS} landmarks, not {len(points)}")
        image = [_point(p, 3, ("x", "y", "z"), (0.0,), f"hand {hand} landmark {j}") for j, p in enumerate(points)]
        if world is not None:
            world_points = list(_plain(world, 2, "hand world"))
            if len(world_points) != HAND_LANDMARKS:
                raise ValueError(f"a hand has {HAND_LANDMARKS} world landmarks, not {len(world_points)}")
            worlds = [_world(p, f"hand {hand} world landmark {j}") for j, p in enumerate(world_points)]
        else:
            worlds = [[0.0, 0.0, 0.0]] * HAND_LANDMARKS
        base = _HANDS_OFFSET + _HAND_STRIDE * hand
        for j in range(HAND_LANDMARKS):
            _HAND.pack_into(self._data, base + _HAND.size * j, *image[j], *worlds[j])
        self.hand_count = max(self.hand_count, hand + 1)
        bit = 1 << hand
        self.world_hands = (self.world_hands | bit) if world is not None else (self.world_hands & ~bit)
        return self

    def hand(self, hand: int, landmark: int) -> tuple:
        """The six floats of hand landmark `landmark` (0..20) of packet hand
        `hand` (0 or 1): x, y, z, world x, y, z."""
        if hand not in (0, 1) or not 0 <= landmark < HAND_LANDMARKS:
            raise ValueError(f"no hand landmark ({hand}, {landmark})")
        return _HAND.unpack_from(self._data, _HANDS_OFFSET + _HAND_STRIDE * hand + _HAND.size * landmark)

    # -- building at once ---------------------------------------------------

    @classmethod
    def from_landmarks(cls, pose=None, hands: Iterable = (), *, timestamp_ms: int, sequence: int,
                       aspect: float = 1.0, pose_world=None, hands_world=None) -> "Packet":
        """Builds a packet from a detector's output.

        pose: body landmarks in detector order (a sequence of up to 33), or a
        mapping from landmark index or name to landmark; an entry is None for
        an absent landmark, else (x, y[, z[, visibility]]) or an object with
        those attributes. z defaults to 0 and visibility to 1.
        pose_world: the same shape with (x, y, z) world coordinates.
        hands: up to two hands of 21 landmarks (x, y[, z]) each.
        hands_world: one entry per hand, None or 21 (x, y, z).
        Arrays with a `shape` (numpy) are accepted wherever a sequence is.
        """
        packet = cls(timestamp_ms=timestamp_ms, sequence=sequence, aspect=aspect)
        if pose is not None:
            for index, value in _entries(pose, "pose"):
                if value is not None:
                    packet.set_pose(index, *_point(value, 4, ("x", "y", "z", "visibility"), (0.0, 1.0),
                                                   f"landmark {index}"))
        if pose_world is not None:
            for index, value in _entries(pose_world, "pose_world"):
                if value is not None:
                    packet.set_pose_world(index, *_world(value, f"world landmark {index}"))
        hands = list(_plain(hands, 3, "hands"))
        if len(hands) > MAX_HANDS:
            raise ValueError(f"a packet holds at most {MAX_HANDS} hands, not {len(hands)}")
        worlds = [None] * len(hands) if hands_world is None else list(_plain(hands_world, 3, "hands_world"))
        if len(worlds) != len(hands):
            raise ValueError("hands_world needs one entry per hand")
        for number, (landmarks, world) in enumerate(zip(hands, worlds)):
            packet.set_hand(number, landmarks, world)
        return packet

    # -- bytes --------------------------------------------------------------

    def __bytes__(self) -> bytes:
        return bytes(self._data)

    def __len__(self) -> int:
        return SIZE

    def __eq__(self, other) -> bool:
        if isinstance(other, Packet):
            return self._data == other._data
        return NotImplemented

    __hash__ = None

    def copy(self) -> "Packet":
        return Packet(self._data)

    def buffer(self) -> bytearray:
        """The packet's own bytes (writable, not a copy)."""
        return self._data

    def __repr__(self) -> str:
        return (f"Packet(timestamp_ms={self.timestamp_ms}, sequence={self.sequence}, "
                f"aspect={self.aspect:g}, hand_count={self.hand_count})")

    # -- recordings ---------------------------------------------------------

    @classmethod
    def read_recording(cls, source: Source) -> Iterator["Packet"]:
        """Yields the packets of a recording (a path or a binary file),
        lazily. A file that ends inside a packet raises ValueError when that
        point is reached."""
        if isinstance(source, (str, os.PathLike)):
            with open(source, "rb") as stream:
                yield from cls._read_stream(stream, os.fspath(source))
        else:
            yield from cls._read_stream(source, getattr(source, "name", "recording"))

    @classmethod
    def _read_stream(cls, stream: BinaryIO, name) -> Iterator["Packet"]:
        number = 0
        while True:
            chunk = stream.read(SIZE)
            # Unbuffered streams may return short reads before the end.
            while chunk and len(chunk) < SIZE:
                more = stream.read(SIZE - len(chunk))
                if not more:
                    break
                chunk += more
            if not chunk:
                return
            if len(chunk) < SIZE:
                raise ValueError(f"{name}: packet {number} is cut off after {len(chunk)} of {SIZE} bytes")
            yield cls(chunk)
            number += 1

    @staticmethod
    def write_recording(target: Source, packets: Iterable) -> int:
        """Writes packets (Packets or 2096-byte buffers) back to back to a
        path or a binary file; returns how many were written.

        Every packet is checked before anything is kept. A regular file (or a
        new one) is written through a temporary file beside it that replaces
        it, with its permissions, only once all packets are written, so a
        failure leaves the old file (or none), and the packets may be read
        lazily from the very file they replace. A symbolic link is followed:
        its target is written, the link stays. A device, a FIFO or a socket
        is written into where it is, as to a stream: the packets are checked
        first and then written."""
        if not isinstance(target, (str, os.PathLike)):
            return _write_all(target, _checked(packets))
        path = os.path.realpath(target)
        try:
            mode = os.stat(path).st_mode
        except FileNotFoundError:
            mode = None
        if mode is not None and not stat.S_ISREG(mode):
            # Not a file that can be replaced: a directory fails to open here.
            data = _checked(packets)
            with open(path, "wb") as stream:
                return _write_all(stream, data)
        temporary, descriptor = _create_beside(path)
        try:
            with open(descriptor, "wb") as stream:
                if mode is not None:
                    os.chmod(temporary, stat.S_IMODE(mode))
                count = 0
                for packet in packets:
                    stream.write(packet_view(packet, f"packet {count}"))
                    count += 1
                stream.flush()
                os.fsync(stream.fileno())
            os.replace(temporary, path)
        except BaseException:
            os.unlink(temporary)
            raise
        return count


def _checked(packets: Iterable) -> list:
    """The bytes of every packet, each checked."""
    return [packet_view(packet, f"packet {number}").tobytes() for number, packet in enumerate(packets)]


def _write_all(stream: BinaryIO, data: list) -> int:
    for chunk in data:
        stream.write(chunk)
    return len(data)


def packet_view(packet, what: str = "a packet") -> memoryview:
    """The bytes of a Packet or of a 2096-byte buffer. Anything else raises
    TypeError (an int would otherwise become that many zero bytes, and a str
    has no byte form), a buffer of another size ValueError."""
    if isinstance(packet, Packet):
        return memoryview(packet.buffer())
    try:
        view = memoryview(packet)
    except TypeError:
        raise TypeError(f"{what} must be a tova.Packet or {SIZE} bytes, not {type(packet).__name__}") from None
    if view.nbytes != SIZE:
        raise ValueError(f"{what} is {SIZE} bytes, not {view.nbytes}")
    return view


def _create_beside(path: str):
    """A new, empty file in the folder of `path`, for writing: its name and
    descriptor. The umask applies to it as to any new file."""
    folder, name = os.path.split(path)
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_BINARY", 0)
    while True:
        temporary = os.path.join(folder, f".{name}.{secrets.token_hex(6)}.tmp")
        try:
            return temporary, os.open(temporary, flags, 0o666)
        except FileExistsError:
            continue


def read_recording(source: Source) -> Iterator[Packet]:
    """Same as Packet.read_recording."""
    return Packet.read_recording(source)


def write_recording(target: Source, packets: Iterable) -> int:
    """Same as Packet.write_recording."""
    return Packet.write_recording(target, packets)


__all__ = ["Packet", "SIZE", "read_recording", "write_recording"]
