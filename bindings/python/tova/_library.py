"""Locating and loading libtova-c, and declaring its C signatures."""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
import threading
from pathlib import Path
from typing import Optional, Union

from ._errors import TovaError

ABI_VERSION = 1
PACKET_SIZE = 2096

PathLike = Union[str, "os.PathLike[str]"]

if sys.platform == "win32":
    _FILE_NAMES = ("tova-c.dll",)
elif sys.platform == "darwin":
    _FILE_NAMES = ("libtova-c.dylib",)
else:
    _FILE_NAMES = ("libtova-c.so", "libtova-c.so.1")

# The copy an installed package carries (the wheel puts it beside this file).
_OWN_COPY = Path(__file__).resolve().with_name(_FILE_NAMES[0])

# Build directories of the project tree, in the order they are tried when the
# package is used in place. The sanitizer build is left out: its library
# cannot be loaded into an uninstrumented interpreter.
_BUILD_DIRS = ("dev", "release", "install", ".")


class _Tracker(ctypes.Structure):
    """Opaque tracker handle."""


TrackerPointer = ctypes.POINTER(_Tracker)


def _declare(lib: ctypes.CDLL) -> None:
    f32p = ctypes.POINTER(ctypes.c_float)
    signatures = {
        "tova_abi_version": (ctypes.c_int32, []),
        "tova_packet_size": (ctypes.c_int32, []),
        "tova_create": (TrackerPointer, [ctypes.c_char_p]),
        "tova_destroy": (None, [TrackerPointer]),
        "tova_load": (ctypes.c_int32, [TrackerPointer, ctypes.c_char_p]),
        "tova_export": (ctypes.c_uint64, [TrackerPointer, ctypes.c_char_p, ctypes.c_uint64]),
        "tova_update": (ctypes.c_int32, [TrackerPointer, ctypes.c_void_p]),
        "tova_reset": (None, [TrackerPointer, ctypes.c_int32]),
        "tova_event_count": (ctypes.c_uint32, [TrackerPointer]),
        "tova_event_id": (ctypes.c_char_p, [TrackerPointer, ctypes.c_uint32]),
        "tova_event_action": (ctypes.c_char_p, [TrackerPointer, ctypes.c_uint32]),
        "tova_active": (ctypes.c_int32, [TrackerPointer, ctypes.c_uint32]),
        "tova_coordinate": (ctypes.c_int32, [TrackerPointer, ctypes.c_uint32, ctypes.c_uint32, f32p]),
        "tova_hand_coordinate": (
            ctypes.c_int32,
            [TrackerPointer, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32, f32p],
        ),
        "tova_last_error": (ctypes.c_char_p, []),
    }
    for name, (restype, argtypes) in signatures.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes


class Library:
    """A loaded libtova-c whose interface version and packet size match."""

    def __init__(self, path: PathLike):
        self.path = os.fspath(path)
        try:
            self.lib = ctypes.CDLL(self.path)
        except OSError as error:
            raise TovaError(f"Cannot load {self.path}: {error}") from None
        try:
            _declare(self.lib)
        except AttributeError as error:
            raise TovaError(f"{self.path} is not libtova-c: {error}") from None
        abi = self.lib.tova_abi_version()
        if abi != ABI_VERSION:
            raise TovaError(f"{self.path} has interface version {abi}; this binding needs {ABI_VERSION}")
        size = self.lib.tova_packet_size()
        if size != PACKET_SIZE:
            raise TovaError(f"{self.path} expects {size}-byte packets; this binding writes {PACKET_SIZE}")

    def last_error(self) -> str:
        # The message is per thread: read it on the thread whose call failed,
        # right after the call.
        return (self.lib.tova_last_error() or b"").decode("utf-8", "replace")

    def failure(self) -> TovaError:
        message = self.lib.tova_last_error() or b""
        return TovaError(message.decode("utf-8", "replace"), message)

    def __repr__(self) -> str:
        return f"<tova.Library {self.path!r}>"


def _build_tree() -> list:
    """The libraries of the project's build tree, when this package is the
    one in the project's bindings/python (used in place)."""
    package = Path(__file__).resolve().parent
    root = package.parent.parent.parent
    if package != root / "bindings" / "python" / "tova":
        return []
    return [root / "build" / directory / name for directory in _BUILD_DIRS for name in _FILE_NAMES]


def _find() -> str:
    """The library to load when no path is given; raises TovaError naming
    every place looked when there is none."""
    environment = os.environ.get("TOVA_LIBRARY")
    if environment:
        return environment  # the override is taken as given, even if it fails to load
    looked = ["TOVA_LIBRARY (not set)"]
    for path in [_OWN_COPY, *_build_tree()]:
        if path.is_file():
            return str(path)
        looked.append(str(path))
    system = ctypes.util.find_library("tova-c")
    if system:
        return system
    looked.append("the system's library search for tova-c")
    raise TovaError(
        "libtova-c not found; looked in: " + ", ".join(looked) + ". Set TOVA_LIBRARY to its path, "
        "install the package from the project tree (pip install ./bindings/python), "
        "or install the library (make install)"
    )


_default: Optional[Library] = None
_default_lock = threading.Lock()


def load_library(path: Optional[PathLike] = None) -> Library:
    """Loads libtova-c.

    With a path, exactly that file is loaded. Without one, the first of: the
    TOVA_LIBRARY environment variable, the package's own copy (an installed
    package carries one), the project's build tree when the package is used
    in place (build/dev, build/release, build/install), and the system's
    library search; that library is loaded once and shared.
    """
    global _default
    if path is not None:
        return Library(path)
    with _default_lock:
        if _default is None:
            _default = Library(_find())
        return _default
