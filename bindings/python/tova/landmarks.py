"""Landmark names and coordinate spaces.

Body landmarks are numbered 0 to 32 in the pose detector's order; 33 is the
head, which the library derives from the ears or the nose. The names are the
ones configurations use ("left_wrist", "head", ...); "left_hand" and
"right_hand" are second names of the wrists.

Hand landmarks are numbered 0 to 20: 0 the wrist, then four points per finger
from its base joint to its tip (thumb 1-4, index 5-8, middle 9-12, ring
13-16, pinky 17-20). Their names:

    wrist
    thumb_cmc  thumb_mcp  thumb_ip   thumb_tip
    index_mcp  index_pip  index_dip  index_tip
    middle_mcp middle_pip middle_dip middle_tip
    ring_mcp   ring_pip   ring_dip   ring_tip
    pinky_mcp  pinky_pip  pinky_dip  pinky_tip
"""

from __future__ import annotations

import enum
from typing import Union

BODY_LANDMARKS = {
    "nose": 0,
    "left_eye_inner": 1,
    "left_eye": 2,
    "left_eye_outer": 3,
    "right_eye_inner": 4,
    "right_eye": 5,
    "right_eye_outer": 6,
    "left_ear": 7,
    "right_ear": 8,
    "left_mouth": 9,
    "right_mouth": 10,
    "left_shoulder": 11,
    "right_shoulder": 12,
    "left_elbow": 13,
    "right_elbow": 14,
    "left_wrist": 15,
    "right_wrist": 16,
    "left_pinky": 17,
    "right_pinky": 18,
    "left_index": 19,
    "right_index": 20,
    "left_thumb": 21,
    "right_thumb": 22,
    "left_hip": 23,
    "right_hip": 24,
    "left_knee": 25,
    "right_knee": 26,
    "left_ankle": 27,
    "right_ankle": 28,
    "left_heel": 29,
    "right_heel": 30,
    "left_foot": 31,
    "right_foot": 32,
    "head": 33,
    "left_hand": 15,
    "right_hand": 16,
}

HEAD = 33
POSE_LANDMARKS = 33  # carried in a packet; the head is derived
HAND_LANDMARKS = 21


def _hand_names() -> dict:
    names = {"wrist": 0}
    joints = {
        "thumb": ("cmc", "mcp", "ip", "tip"),
        "index": ("mcp", "pip", "dip", "tip"),
        "middle": ("mcp", "pip", "dip", "tip"),
        "ring": ("mcp", "pip", "dip", "tip"),
        "pinky": ("mcp", "pip", "dip", "tip"),
    }
    for finger_number, (finger, joint_names) in enumerate(joints.items()):
        for joint_number, joint in enumerate(joint_names):
            names[f"{finger}_{joint}"] = 1 + 4 * finger_number + joint_number
    return names


HAND_LANDMARK_NAMES = _hand_names()

SIDES = {"left": 0, "right": 1}


class Space(enum.IntEnum):
    """Coordinate space of a landmark query."""

    IMAGE = 0  # normalised image x, y (0 to 1) and relative depth z
    WORLD = 1  # the detector's world coordinates
    WORLD_Y_UP = 2  # world coordinates with y negated


Landmark = Union[int, str]


def _lookup(value, names: dict, count: int, what: str) -> int:
    if isinstance(value, str):
        try:
            return names[value]
        except KeyError:
            raise ValueError(f"Unknown {what}: {value}") from None
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{what} must be a name or an index, not {type(value).__name__}")
    if not 0 <= value < count:
        raise ValueError(f"{what} index {value} is outside 0..{count - 1}")
    return int(value)


def body_index(landmark: Landmark) -> int:
    """The index 0..33 of a body landmark given by index or name."""
    return _lookup(landmark, BODY_LANDMARKS, HEAD + 1, "landmark")


def hand_index(landmark: Landmark) -> int:
    """The index 0..20 of a hand landmark given by index or name."""
    return _lookup(landmark, HAND_LANDMARK_NAMES, HAND_LANDMARKS, "hand landmark")


def side_index(side: Union[int, str]) -> int:
    """0 for the left hand, 1 for the right, from 0/1 or "left"/"right"."""
    return _lookup(side, SIDES, 2, "hand side")


def space_index(space: Union[int, str, Space]) -> int:
    """A coordinate space from a Space, 0..2 or "image"/"world"/"world_y_up"."""
    if isinstance(space, str):
        try:
            return Space[space.upper()].value
        except KeyError:
            raise ValueError(f"Unknown coordinate space: {space}") from None
    return _lookup(space, {}, len(Space), "coordinate space")
