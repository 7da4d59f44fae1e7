import io
import os
import stat
import struct
import tempfile
import unittest
from types import SimpleNamespace

import tova
from support import CONFIG, person


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


# Distinct values for every field, so a field read from the wrong offset shows.
POSE = [(0.02 + 0.029 * i, 0.97 - 0.027 * i, -0.3 + 0.01 * i, 0.6 + 0.012 * i) for i in range(33)]
# Shoulders apart and wrists at the sides, so each hand is given the side of
# the body wrist it starts at.
POSE[11], POSE[12] = (0.65, 0.5, 0.1, 0.9), (0.35, 0.51, 0.2, 0.8)
POSE[15], POSE[16] = (0.7, 0.8, 0.3, 0.95), (0.3, 0.81, 0.4, 0.85)
POSE_WORLD = [(0.1 * i - 1.5, 0.05 * i - 0.9, 0.3 - 0.02 * i) for i in range(33)]


def hand_at(wrist, scale):
    return [(wrist[0] + scale * 0.01 * j, wrist[1] - scale * 0.007 * j, 0.001 * j) for j in range(21)]


LEFT_HAND = hand_at(POSE[15], 1.0)
RIGHT_HAND = hand_at(POSE[16], -1.3)
LEFT_HAND_WORLD = [(0.002 * j, -0.003 * j, 0.004 * j - 0.01) for j in range(21)]


class FakeArray:
    """Just enough of an array with a shape: how a numpy array is read."""

    def __init__(self, rows, shape):
        self.rows, self.shape = rows, shape

    def tolist(self):
        return [list(row) if not isinstance(row[0], tuple) else [list(p) for p in row] for row in self.rows]


class DecodesLikeTheLibrary(unittest.TestCase):
    """A packet built here reads back through the C queries unchanged."""

    @classmethod
    def setUpClass(cls):
        cls.packet = tova.Packet.from_landmarks(
            POSE, [LEFT_HAND, RIGHT_HAND], pose_world=POSE_WORLD, hands_world=[LEFT_HAND_WORLD, None],
            timestamp_ms=5, sequence=1, aspect=1.5)
        cls.tracker = tova.Tracker(CONFIG)
        cls.tracker.update(cls.packet)

    @classmethod
    def tearDownClass(cls):
        cls.tracker.close()

    def test_body_landmarks_in_every_space(self):
        for index in range(33):
            x, y, z, v = POSE[index]
            wx, wy, wz = POSE_WORLD[index]
            expected = {
                tova.Space.IMAGE: (x, y, z, v),
                tova.Space.WORLD: (wx, wy, wz, v),
                tova.Space.WORLD_Y_UP: (wx, -wy, wz, v),
            }
            for space, values in expected.items():
                with self.subTest(landmark=index, space=space.name):
                    self.assertEqual(self.tracker.coordinate(index, space), tuple(map(f32, values)))

    def test_names_and_head(self):
        self.assertEqual(self.tracker.coordinate("left_hand", "world"), self.tracker.coordinate(15, 1))
        head = self.tracker.coordinate("head")
        ears = self.tracker.coordinate("left_ear"), self.tracker.coordinate("right_ear")
        self.assertAlmostEqual(head.x, (ears[0].x + ears[1].x) / 2, places=6)
        self.assertEqual(head.visibility, min(ears[0].visibility, ears[1].visibility))

    def test_hand_landmarks(self):
        for j in range(21):
            with self.subTest(landmark=j):
                left = tuple(map(f32, LEFT_HAND[j])) + (1.0,)
                self.assertEqual(self.tracker.hand_coordinate("left", j), left)
                wx, wy, wz = map(f32, LEFT_HAND_WORLD[j])
                self.assertEqual(self.tracker.hand_coordinate(0, j, 1), (wx, wy, wz, 1.0))
                self.assertEqual(self.tracker.hand_coordinate(0, j, 2), (wx, -wy, wz, 1.0))
                right = tuple(map(f32, RIGHT_HAND[j])) + (1.0,)
                self.assertEqual(self.tracker.hand_coordinate("right", j), right)
                self.assertIsNone(self.tracker.hand_coordinate("right", j, "world"))  # no world bit
        self.assertEqual(self.tracker.hand_coordinate("left", "index_tip"), self.tracker.hand_coordinate(0, 8))
        self.assertEqual(self.tracker.hand_coordinate("left", "pinky_tip"), self.tracker.hand_coordinate(0, 20))


class Building(unittest.TestCase):
    def test_landmark_forms_give_the_same_packet(self):
        header = dict(timestamp_ms=7, sequence=3)
        expected = bytes(tova.Packet.from_landmarks(POSE, [LEFT_HAND], **header))
        by_name = {name: POSE[index] for name, index in tova.BODY_LANDMARKS.items() if index < 33}
        objects = [SimpleNamespace(x=x, y=y, z=z, visibility=v, presence=0.5) for x, y, z, v in POSE]
        hand_objects = [SimpleNamespace(x=x, y=y, z=z) for x, y, z in LEFT_HAND]
        forms = {
            "names": (by_name, [LEFT_HAND]),
            "objects": (objects, [hand_objects]),
            "longer tuples": ([p + (0.5,) for p in POSE], [[p + (9.0,) for p in LEFT_HAND]]),
            "shaped arrays": (FakeArray(POSE, (33, 4)), FakeArray([LEFT_HAND], (1, 21, 3))),
        }
        try:
            import numpy
        except ImportError:
            pass
        else:
            forms["numpy"] = (numpy.array(POSE, dtype=numpy.float32), numpy.array([LEFT_HAND]))
        for form, (pose, hands) in forms.items():
            with self.subTest(form=form):
                self.assertEqual(bytes(tova.Packet.from_landmarks(pose, hands, **header)), expected)

    def test_defaults_and_absent_landmarks(self):
        packet = tova.Packet.from_landmarks([(0.5, 0.25), None], timestamp_ms=0, sequence=0)
        self.assertEqual(packet.pose(0), (0.5, 0.25, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0))
        self.assertEqual(packet.pose("left_eye_inner"), (0.0,) * 8)
        self.assertEqual((packet.hand_count, packet.world_hands), (0, 0))
        packet.set_hand(1, [(0.5, 0.5)] * 21, world=[(0, 0, 0)] * 21)
        self.assertEqual((packet.hand_count, packet.world_hands), (2, 2))

    def test_malformed_input(self):
        cases = {
            "34 body landmarks": lambda: tova.Packet.from_landmarks([(0, 0)] * 34, timestamp_ms=0, sequence=0),
            "three hands": lambda: tova.Packet.from_landmarks(None, [LEFT_HAND] * 3, timestamp_ms=0, sequence=0),
            "short hand": lambda: tova.Packet().set_hand(0, LEFT_HAND[:20]),
            "x only": lambda: tova.Packet.from_landmarks([(0.5,)], timestamp_ms=0, sequence=0),
            "flat array": lambda: tova.Packet.from_landmarks(FakeArray(POSE, (132,)), timestamp_ms=0, sequence=0),
            "head in a packet": lambda: tova.Packet().set_pose("head", 0.5, 0.5),
            "hand 2": lambda: tova.Packet().set_hand(2, LEFT_HAND),
            "wrong size": lambda: tova.Packet(b"\0" * 100),
            "negative sequence": lambda: tova.Packet(sequence=-1),
        }
        for name, call in cases.items():
            with self.subTest(name), self.assertRaises(ValueError):
                call()


class Recordings(unittest.TestCase):
    packets = [person(33 * i, i) for i in range(5)]

    def test_round_trip_through_a_file(self):
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "session.tova")
            self.assertEqual(tova.write_recording(path, self.packets), 5)
            self.assertEqual(os.path.getsize(path), 5 * tova.PACKET_SIZE)
            self.assertEqual(list(tova.read_recording(path)), self.packets)

    def test_streams_raw_bytes_and_empty(self):
        stream = io.BytesIO()
        tova.Packet.write_recording(stream, [bytes(p) for p in self.packets[:2]])
        stream.seek(0)
        self.assertEqual(list(tova.Packet.read_recording(stream)), self.packets[:2])
        self.assertEqual(list(tova.read_recording(io.BytesIO())), [])

    def test_rewriting_a_recording_from_itself(self):
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "session.tova")
            tova.write_recording(path, self.packets)
            self.assertEqual(tova.write_recording(path, tova.read_recording(path)), 5)
            self.assertEqual(list(tova.read_recording(path)), self.packets)

    def test_a_bad_packet_writes_nothing(self):
        bad = [
            (ValueError, b"\0" * 100),
            (TypeError, 2096),
            (TypeError, "\0" * 2096),
        ]
        with tempfile.TemporaryDirectory() as directory:
            old = os.path.join(directory, "old.tova")
            tova.write_recording(old, self.packets[:2])
            for error, packet in bad:
                with self.subTest(packet=type(packet).__name__):
                    new = os.path.join(directory, "new.tova")
                    for target in (old, new):
                        with self.assertRaisesRegex(error, "packet 3"):
                            tova.write_recording(target, self.packets[:3] + [packet])
                    stream = io.BytesIO()
                    with self.assertRaisesRegex(error, "packet 3"):
                        tova.write_recording(stream, self.packets[:3] + [packet])
                    self.assertEqual(stream.getvalue(), b"")
                    self.assertEqual(os.listdir(directory), ["old.tova"])
                    self.assertEqual(list(tova.read_recording(old)), self.packets[:2])

    def test_special_targets_are_written_where_they_are(self):
        # A link is followed to its target; a FIFO is written into, not
        # replaced by a file; a regular file keeps its permissions.
        data = b"".join(bytes(p) for p in self.packets)
        with tempfile.TemporaryDirectory() as directory:
            recording = os.path.join(directory, "session.tova")
            tova.write_recording(recording, self.packets[:1])
            os.chmod(recording, 0o640)
            link = os.path.join(directory, "latest.tova")
            os.symlink("session.tova", link)
            self.assertEqual(tova.write_recording(link, self.packets), 5)
            self.assertEqual(os.readlink(link), "session.tova")
            self.assertEqual(stat.S_IMODE(os.stat(recording).st_mode), 0o640)
            self.assertEqual(list(tova.read_recording(recording)), self.packets)

            fifo = os.path.join(directory, "pipe")
            os.mkfifo(fifo)
            # A reader that never blocks: the pipe's buffer holds the packets.
            reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
            try:
                self.assertEqual(tova.write_recording(fifo, self.packets), 5)
                received = b"".join(iter(lambda: os.read(reader, 65536), b""))
            finally:
                os.close(reader)
            self.assertEqual(received, data)
            self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))
            self.assertEqual(sorted(os.listdir(directory)), ["latest.tova", "pipe", "session.tova"])
            with self.assertRaises(IsADirectoryError):
                tova.write_recording(directory, self.packets)

    def test_cut_off_recording(self):
        data = b"".join(bytes(p) for p in self.packets[:2]) + b"\0" * 100
        reader = tova.read_recording(io.BytesIO(data))
        self.assertEqual(len([next(reader), next(reader)]), 2)
        with self.assertRaisesRegex(ValueError, "packet 2 is cut off after 100 of 2096 bytes"):
            next(reader)


if __name__ == "__main__":
    unittest.main()
