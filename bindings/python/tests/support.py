"""Frames of a person facing the camera, placed on the tracker's body grid.

The grid puts the shoulder midpoint at (4.5, 3.5) and the right and left
shoulders at (2, 3.5) and (7, 3.5); one unit is 0.2 shoulder widths, y grows
downwards. With the shoulders at x 0.4 and 0.6 of a square image, one unit is
0.04 of the image.
"""

import tova

UNIT = 0.04
CENTRE = (0.5, 0.5)
FRAME_MS = 33
CALIBRATION_MS = 1100

RAISE = {
    "id": "raise", "name": "Raise", "action": "jump",
    "steps": [{"id": "up", "constraints": [
        {"id": "hand_up", "landmark": "left_wrist", "cell": [7, -2, 3, 3],
         "type": "required", "priority": "high"}]}],
}
# The same gesture with the right wrist (grid x 0 to 3 is the right side).
WAVE = {
    "id": "wave", "name": "Wave", "action": "hello",
    "steps": [{"id": "up", "constraints": [
        {"id": "hand_up", "landmark": "right_wrist", "cell": [0, -2, 3, 3],
         "type": "required", "priority": "high"}]}],
}
CONFIG = {"schema_version": 2, "inputs": [RAISE]}
TWO_INPUTS = {"schema_version": 2, "inputs": [RAISE, WAVE]}


def image_of(gx, gy):
    return (CENTRE[0] + (gx - 4.5) * UNIT, CENTRE[1] + (gy - 3.5) * UNIT)


LEFT_DOWN = image_of(7.5, 9.0)
RIGHT_DOWN = image_of(1.5, 9.0)
LEFT_UP = image_of(8.0, -1.0)
RIGHT_UP = image_of(1.0, -1.0)


def person(timestamp_ms, sequence, left=LEFT_DOWN, right=RIGHT_DOWN):
    """A packet of the person with both wrists at the given image points."""
    return tova.Packet.from_landmarks(
        {
            "left_shoulder": image_of(7.0, 3.5),
            "right_shoulder": image_of(2.0, 3.5),
            "nose": image_of(4.5, 0.5),
            "left_wrist": left,
            "right_wrist": right,
        },
        timestamp_ms=timestamp_ms,
        sequence=sequence,
    )


class Clock:
    """Hands out growing timestamps and sequence numbers, one frame apart."""

    def __init__(self, start_ms=0):
        self.t = start_ms - FRAME_MS
        self.sequence = 0

    def frame(self, **wrists):
        self.t += FRAME_MS
        self.sequence += 1
        return person(self.t, self.sequence, **wrists)


def calibration(clock):
    """Packets of the person standing still long enough to calibrate."""
    return [clock.frame() for _ in range(CALIBRATION_MS // FRAME_MS + 2)]


def calibrate(tracker, clock):
    for packet in calibration(clock):
        assert tracker.update(packet) == [], "an event fired while calibrating"
