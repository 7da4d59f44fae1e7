"""Locating and loading libtova-c and, beside it, libtova-inspect, and
declaring their C signatures."""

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
INSPECT_ABI_VERSION = 1
PACKET_SIZE = 2096

PathLike = Union[str, "os.PathLike[str]"]


def _file_names(name: str) -> tuple:
    """The file names a library of the project goes by on this system,
    the one an installed package carries first."""
    if sys.platform == "win32":
        return (f"{name}.dll",)
    if sys.platform == "darwin":
        return (f"lib{name}.dylib",)
    return (f"lib{name}.so", f"lib{name}.so.1")


_FILE_NAMES = _file_names("tova-c")
_INSPECT_FILE_NAMES = _file_names("tova-inspect")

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
    _apply(lib, signatures)


def _declare_inspect(lib: ctypes.CDLL) -> None:
    f32p = ctypes.POINTER(ctypes.c_float)
    signatures = {
        "tova_inspect_abi_version": (ctypes.c_int32, []),
        "tova_inspect_input_count": (ctypes.c_uint32, [TrackerPointer]),
        "tova_inspect_input_id": (ctypes.c_char_p, [TrackerPointer, ctypes.c_uint32]),
        "tova_inspect_event_input": (ctypes.c_int32, [TrackerPointer, ctypes.c_uint32]),
        "tova_inspect_status_reason": (ctypes.c_char_p, [TrackerPointer]),
        "tova_inspect_status_text": (ctypes.c_char_p, [TrackerPointer]),
        "tova_inspect_status_calibrated": (ctypes.c_int32, [TrackerPointer]),
        "tova_inspect_status_advice": (ctypes.c_char_p, [TrackerPointer]),
        "tova_inspect_landmark_name": (ctypes.c_char_p, [ctypes.c_int32, ctypes.c_uint32]),
        "tova_inspect_grid_to_image": (
            ctypes.c_int32,
            [TrackerPointer, ctypes.c_int32, ctypes.c_float, ctypes.c_float, f32p, f32p],
        ),
        "tova_inspect_image_to_grid": (
            ctypes.c_int32,
            [TrackerPointer, ctypes.c_int32, ctypes.c_float, ctypes.c_float, f32p, f32p],
        ),
        "tova_inspect_explain": (ctypes.c_char_p, [TrackerPointer, ctypes.c_uint32]),
        "tova_inspect_check": (ctypes.c_char_p, [ctypes.c_char_p]),
    }
    _apply(lib, signatures)


def _apply(lib: ctypes.CDLL, signatures: dict) -> None:
    for name, (restype, argtypes) in signatures.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes


def _open(path: str, name: str, declare) -> ctypes.CDLL:
    try:
        lib = ctypes.CDLL(path)
    except OSError as error:
        raise TovaError(f"Cannot load {path}: {error}") from None
    try:
        declare(lib)
    except AttributeError as error:
        raise TovaError(f"{path} is not {name}: {error}") from None
    return lib


class Library:
    """A loaded libtova-c whose interface version and packet size match, and
    the libtova-inspect of the same build (`inspect`, found by
    find_inspect_library), whose interface version matches too. The
    inspection library reads trackers in place, so the two must come from
    one build: it is looked for beside libtova-c first."""

    def __init__(self, path: PathLike):
        self.path = os.fspath(path)
        self.lib = _open(self.path, "libtova-c", _declare)
        abi = self.lib.tova_abi_version()
        if abi != ABI_VERSION:
            raise TovaError(f"{self.path} has interface version {abi}; this binding needs {ABI_VERSION}")
        size = self.lib.tova_packet_size()
        if size != PACKET_SIZE:
            raise TovaError(f"{self.path} expects {size}-byte packets; this binding writes {PACKET_SIZE}")
        # libtova-c is loaded first: libtova-inspect needs it and the loader
        # takes the copy already loaded for it.
        self.inspect_path = find_inspect_library(self.path)
        self.inspect = _open(self.inspect_path, "libtova-inspect", _declare_inspect)
        abi = self.inspect.tova_inspect_abi_version()
        if abi != INSPECT_ABI_VERSION:
            raise TovaError(f"{self.inspect_path} has interface version {abi}; this binding needs "
                            f"{INSPECT_ABI_VERSION}")

    def last_error(self) -> str:
        # The message is per thread: read it on the thread whose call failed,
        # right after the call.
        return (self.lib.tova_last_error() or b"").decode("utf-8", "replace")

    def failure(self) -> TovaError:
        message = self.lib.tova_last_error() or b""
        return TovaError(message.decode("utf-8", "replace"), message)

    def __repr__(self) -> str:
        return f"<tova.Library {self.path!r}>"


def _search(name: str, variable: str, candidates: list, advice: str) -> str:
    """The file of library `name` ("tova-c") to load: the environment
    variable `variable` (taken as given, even if it fails to load), else the
    first of `candidates` (paths) that exists, else the system's library
    search; raises TovaError naming every place looked, then `advice`."""
    environment = os.environ.get(variable)
    if environment:
        return environment
    looked = [f"{variable} (not set)"]
    for path in candidates:
        if path.is_file():
            return str(path)
        looked.append(str(path))
    system = ctypes.util.find_library(name)
    if system:
        return system
    looked.append(f"the system's library search for {name}")
    raise TovaError(f"lib{name} not found; looked in: " + ", ".join(looked) + ". " + advice)


def _build_tree() -> list:
    """The libraries of the project's build tree, when this package is the
    one in the project's bindings/python (used in place)."""
    package = Path(__file__).resolve().parent
    root = package.parent.parent.parent
    if package != root / "bindings" / "python" / "tova":
        return []
    return [root / "build" / directory / name for directory in _BUILD_DIRS for name in _FILE_NAMES]


def _find() -> str:
    """The libtova-c to load when no path is given: TOVA_LIBRARY, the
    package's own copy, the project's build tree, the system's search."""
    return _search("tova-c", "TOVA_LIBRARY", [_OWN_COPY, *_build_tree()],
                   "Set TOVA_LIBRARY to its path, install the package from the project tree "
                   "(pip install ./bindings/python), or install the library (make install)")


def find_inspect_library(core: PathLike) -> str:
    """The libtova-inspect to load with the libtova-c at `core`: the
    TOVA_INSPECT_LIBRARY environment variable, else the file beside `core`
    (the package's own copy, a build folder, an installed lib folder), else
    the system's library search; raises TovaError naming every place looked
    when there is none."""
    folder = os.path.dirname(os.fspath(core))
    # A build folder of the project keeps it under src/inspect.
    places = [Path(folder), Path(folder) / "src" / "inspect"] if folder else []
    return _search("tova-inspect", "TOVA_INSPECT_LIBRARY",
                   [place / name for place in places for name in _INSPECT_FILE_NAMES],
                   "It comes with libtova-c from the same build: put it beside that one or set "
                   "TOVA_INSPECT_LIBRARY to its path")


_default: Optional[Library] = None
_default_lock = threading.Lock()


def load_library(path: Optional[PathLike] = None) -> Library:
    """Loads libtova-c.

    With a path, exactly that file is loaded. Without one, the first of: the
    TOVA_LIBRARY environment variable, the package's own copy (an installed
    package carries one), the project's build tree when the package is used
    in place (build/dev, build/release, build/install), and the system's
    library search; that library is loaded once and shared. libtova-inspect
    is loaded with it (see find_inspect_library).
    """
    global _default
    if path is not None:
        return Library(path)
    with _default_lock:
        if _default is None:
            _default = Library(_find())
        return _default
