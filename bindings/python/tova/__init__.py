"""tova: gesture recognition over body-pose and hand landmarks.

A thin ctypes binding over libtova-c and libtova-inspect. Typical use:

    import tova

    with tova.Tracker("gestures.json") as tracker:
        for packet in tova.read_recording("session.tova"):
            for event in tracker.update(packet):
                print(event.timestamp, event.id, event.action)

The library is found through an explicit path (tova.load_library(path) or
Tracker(config, library=path)), the TOVA_LIBRARY environment variable, the
copy an installed package carries, the project's build tree (when the
package is used in place), or the system's library search, in that order;
libtova-inspect through TOVA_INSPECT_LIBRARY, beside libtova-c, or the
system's library search.
"""

from ._errors import TovaError
from ._library import ABI_VERSION, PACKET_SIZE, Library, load_library
from .landmarks import BODY_LANDMARKS, HAND_LANDMARK_NAMES, HEAD, Space
from .packet import Packet, read_recording, write_recording
from .tracker import Check, Coordinate, Event, Status, Tracker, check
from . import live

__version__ = "1.0.0"

__all__ = [
    "ABI_VERSION",
    "BODY_LANDMARKS",
    "Check",
    "Coordinate",
    "Event",
    "HAND_LANDMARK_NAMES",
    "HEAD",
    "Library",
    "PACKET_SIZE",
    "Packet",
    "Space",
    "Status",
    "TovaError",
    "Tracker",
    "check",
    "live",
    "load_library",
    "read_recording",
    "write_recording",
]
