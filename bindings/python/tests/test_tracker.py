import json
import os
import tempfile
import unittest
from pathlib import Path

import tova
from support import (CONFIG, LEFT_UP, RIGHT_UP, TWO_INPUTS, Clock, calibrate, calibration, person)


class HostLoop(unittest.TestCase):
    def test_raise_hold_and_lower(self):
        clock = Clock()
        with tova.Tracker(CONFIG) as tracker:
            calibrate(tracker, clock)
            up = clock.frame(left=LEFT_UP)
            self.assertEqual(tracker.update(up), [tova.Event(0, "raise", "jump", up.timestamp_ms)])
            self.assertTrue(tracker.active(0))
            self.assertEqual(tracker.update(clock.frame(left=LEFT_UP)), [])  # held: no second event
            self.assertTrue(tracker.active(0))
            self.assertEqual(tracker.update(clock.frame()), [])
            self.assertFalse(tracker.active(0))
            self.assertFalse(tracker.active(1))  # no such input
        self.assertTrue(tracker.closed)

    def test_event_index_is_the_inputs_position(self):
        clock = Clock()
        with tova.Tracker(TWO_INPUTS) as tracker:
            calibrate(tracker, clock)
            events = tracker.update(clock.frame(right=RIGHT_UP))
            self.assertEqual([(e.index, e.id, e.action) for e in events], [(1, "wave", "hello")])
            both = tracker.update(clock.frame(left=LEFT_UP, right=RIGHT_UP))
            self.assertEqual([e.id for e in both], ["raise"])  # wave is still held
            self.assertEqual([tracker.active(0), tracker.active(1)], [True, True])

    def test_bytes_work_as_packets(self):
        clock = Clock()
        with tova.Tracker(CONFIG) as tracker:
            for packet in calibration(clock):
                tracker.update(bytes(packet))
            self.assertEqual(len(tracker.update(memoryview(bytes(clock.frame(left=LEFT_UP))))), 1)


class Configuration(unittest.TestCase):
    def test_config_forms(self):
        text = json.dumps(CONFIG)
        with tempfile.TemporaryDirectory() as directory:
            path = Path(directory) / "gestures.json"
            path.write_text(text)
            for config in (CONFIG, text, text.encode(), path, str(path)):
                with self.subTest(config=type(config).__name__):
                    with tova.Tracker(config) as tracker:
                        self.assertIn('"action": "jump"', tracker.export())

    def test_export_is_canonical_and_reloads(self):
        with tova.Tracker(CONFIG) as tracker:
            exported = tracker.export()
            self.assertTrue(exported.endswith("}\n"))
            self.assertEqual(json.loads(exported)["inputs"][0]["id"], "raise")
            with tova.Tracker(exported) as again:
                self.assertEqual(again.export(), exported)

    def test_load_starts_afresh(self):
        clock = Clock()
        with tova.Tracker(CONFIG) as tracker:
            calibrate(tracker, clock)
            tracker.load(TWO_INPUTS)
            # Calibration and frame order start again: timestamps from 0.
            self.assertIsNone(tracker.coordinate("left_shoulder"))
            clock = Clock()
            self.assertEqual(tracker.update(clock.frame(right=RIGHT_UP)), [])
            calibrate(tracker, clock)
            self.assertEqual([e.index for e in tracker.update(clock.frame(right=RIGHT_UP))], [1])

    def test_events_of_a_configuration_too_large_to_export(self):
        # Traced recordings grow about tenfold in the canonical form: this
        # text is well within the reading limit, its export is not.
        trace = {"landmark": "nose", "points": [[0, 0]] * 2048}
        heavy = {"id": "heavy", "name": "Heavy", "action": "none", "recordings": [trace] * 34,
                 "steps": [{"id": "up", "constraints": [{
                     "id": "hand_up", "landmark": "left_wrist", "cell": [8, 10, 1, 1],
                     "type": "required", "priority": "high"}]}]}
        config = {"schema_version": 2, "inputs": [heavy, CONFIG["inputs"][0]]}
        for load in (False, True):
            with self.subTest(load=load), tova.Tracker(config if not load else CONFIG) as tracker:
                if load:
                    tracker.load(config)
                with self.assertRaisesRegex(tova.TovaError, "Saved configuration exceeds 1 MiB"):
                    tracker.export()
                clock = Clock()
                calibrate(tracker, clock)
                up = clock.frame(left=LEFT_UP)
                self.assertEqual(tracker.update(up), [tova.Event(1, "raise", "jump", up.timestamp_ms)])

    def test_failed_load_keeps_everything(self):
        clock = Clock()
        with tova.Tracker(CONFIG) as tracker:
            calibrate(tracker, clock)
            with self.assertRaises(tova.TovaError):
                tracker.load({"schema_version": 2, "inputs": [dict(CONFIG["inputs"][0], id="")]})
            self.assertEqual([e.id for e in tracker.update(clock.frame(left=LEFT_UP))], ["raise"])


class Reset(unittest.TestCase):
    def test_partial_reset_keeps_calibration(self):
        clock = Clock()
        with tova.Tracker(CONFIG) as tracker:
            calibrate(tracker, clock)
            tracker.update(clock.frame(left=LEFT_UP))
            tracker.reset()
            self.assertFalse(tracker.active(0))
            self.assertIsNone(tracker.coordinate("nose"))
            self.assertEqual(len(tracker.update(clock.frame(left=LEFT_UP))), 1)

    def test_full_reset_needs_a_new_calibration(self):
        clock = Clock()
        with tova.Tracker(CONFIG) as tracker:
            calibrate(tracker, clock)
            tracker.reset(full=True)
            clock = Clock()  # frame order restarts too
            self.assertEqual(tracker.update(clock.frame(left=LEFT_UP)), [])
            calibrate(tracker, clock)
            self.assertEqual(len(tracker.update(clock.frame(left=LEFT_UP))), 1)


class Lifetime(unittest.TestCase):
    def test_closed_tracker_refuses_calls(self):
        tracker = tova.Tracker(CONFIG)
        tracker.close()
        tracker.close()  # twice is fine
        calls = [
            lambda: tracker.update(person(0, 0)),
            lambda: tracker.load(CONFIG),
            tracker.export,
            tracker.reset,
            lambda: tracker.active(0),
            lambda: tracker.coordinate(0),
            lambda: tracker.hand_coordinate(0, 0),
        ]
        for call in calls:
            with self.assertRaisesRegex(ValueError, "closed tracker"):
                call()

    def test_explicit_library_path(self):
        path = os.environ.get("TOVA_LIBRARY") or tova.load_library().path
        library = tova.load_library(path)
        self.assertEqual(os.path.realpath(library.path), os.path.realpath(path))
        with tova.Tracker(CONFIG, library=path) as tracker:
            self.assertEqual(tracker.library.path, path)


if __name__ == "__main__":
    unittest.main()
