import copy
import json
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from unittest import mock

import tova
from tova import _library
from support import CONFIG, LEFT_UP, RAISE, Clock, calibrate


def with_landmark(name):
    bad = copy.deepcopy(RAISE)
    bad["steps"][0]["constraints"][0]["landmark"] = name
    return {"schema_version": 2, "inputs": [bad]}


class LibraryMessages(unittest.TestCase):
    """Every library failure surfaces as TovaError carrying its exact text."""

    def test_bad_configurations(self):
        cases = [
            ({"schema_version": 2, "inputs": [RAISE, RAISE]}, "Input IDs must be nonempty and unique"),
            (with_landmark("Left_Wrist"), "Unknown landmark: Left_Wrist"),
            ({"schema_version": 2, "inputs": [], "extra": 1}, "Unknown configuration field: extra"),
            ({"schema_version": 3, "inputs": []}, "schema_version is out of range"),
            ("not json", "[json.exception.parse_error.101] parse error at line 1, column 2: "
                         "syntax error while parsing value - invalid literal; last read: 'no'"),
        ]
        with tova.Tracker(CONFIG) as tracker:
            for config, message in cases:
                with self.subTest(message=message):
                    with self.assertRaises(tova.TovaError) as created:
                        tova.Tracker(config)
                    self.assertEqual(str(created.exception), message)
                    with self.assertRaises(tova.TovaError) as loaded:
                        tracker.load(config)
                    self.assertEqual(str(loaded.exception), message)

    def test_one_line_texts_are_read_as_the_library_reads_them(self):
        # Neither a byte-order mark before a text holding "/" and "." nor
        # nesting deeper than Python's own parser goes makes a text a path.
        named = copy.deepcopy(RAISE)
        named["name"] = "Raise / v1.0"
        with tova.Tracker("\ufeff" + json.dumps({"schema_version": 2, "inputs": [named]})) as tracker:
            self.assertIn('"name": "Raise / v1.0"', tracker.export())
        for deep in ("[" * 5000 + "1.5" + "]" * 5000, '{"a.b/c": ' * 5000 + "1" + "}" * 5000):
            with self.subTest(deep=deep[:12]), self.assertRaises(tova.TovaError) as nested:
                tova.Tracker(deep)
            self.assertEqual(str(nested.exception), "Configuration nesting exceeds 32 levels")

    def test_a_message_cut_inside_a_character_keeps_its_bytes(self):
        with self.assertRaises(tova.TovaError) as cut:
            tova.Tracker('{"schema_version": \u00e9}')
        self.assertTrue(str(cut.exception).endswith("last read: '\"schema_version\": \ufffd'"))
        self.assertTrue(cut.exception.message_bytes.endswith(b"last read: '\"schema_version\": \xc3'"))

    def test_bad_packet_headers_reset_the_tracker(self):
        headers = [
            ("timestamp_ms", -1),
            ("aspect", 0.0),
            ("aspect", float("nan")),
            ("hand_count", 3),
            ("world_hands", 4),
        ]
        for field, value in headers:
            with self.subTest(field=field, value=value), tova.Tracker(CONFIG) as tracker:
                clock = Clock()
                calibrate(tracker, clock)
                tracker.update(clock.frame(left=LEFT_UP))
                self.assertTrue(tracker.active(0))
                bad = clock.frame(left=LEFT_UP)
                setattr(bad, field, value)
                with self.assertRaises(tova.TovaError) as failed:
                    tracker.update(bad)
                self.assertEqual(str(failed.exception), "Invalid frame metadata")
                self.assertFalse(tracker.active(0))
                self.assertIsNone(tracker.coordinate("left_shoulder"))
                # Calibration survives: the gesture fires again once lowered and raised.
                tracker.update(clock.frame())
                self.assertEqual(len(tracker.update(clock.frame(left=LEFT_UP))), 1)


class BindingChecks(unittest.TestCase):
    """Mistakes the binding catches before they reach the library."""

    def test_arguments(self):
        with tova.Tracker(CONFIG) as tracker:
            cases = [
                (ValueError, lambda: tracker.update(b"\0" * 2095)),
                (ValueError, lambda: tracker.coordinate("left_hnd")),
                (ValueError, lambda: tracker.coordinate(34)),
                (ValueError, lambda: tracker.coordinate(-1)),
                (ValueError, lambda: tracker.coordinate(0, space=3)),
                (ValueError, lambda: tracker.coordinate(0, space="screen")),
                (ValueError, lambda: tracker.hand_coordinate("middle", 0)),
                (ValueError, lambda: tracker.hand_coordinate("left", 21)),
                (ValueError, lambda: tracker.hand_coordinate("left", "pinky_nail")),
                (ValueError, lambda: tracker.active(-1)),
                (TypeError, lambda: tracker.coordinate(1.5)),
                (TypeError, lambda: tova.Tracker(42)),
            ]
            for error, call in cases:
                with self.subTest(error=error.__name__), self.assertRaises(error):
                    call()

    def test_refused_packets_leave_the_gesture_alone(self):
        # An int is not 2096 zero bytes and a str is not a packet: refused
        # before the library sees them, the raised input stays active.
        cases = [(TypeError, 2096), (TypeError, "\0" * 2096), (TypeError, None), (ValueError, bytearray(2095))]
        with tova.Tracker(CONFIG) as tracker:
            clock = Clock()
            calibrate(tracker, clock)
            tracker.update(clock.frame(left=LEFT_UP))
            for error, packet in cases:
                with self.subTest(packet=type(packet).__name__), self.assertRaisesRegex(error, "packet"):
                    tracker.update(packet)
                self.assertTrue(tracker.active(0))

    def test_configuration_text_with_nul(self):
        text = json.dumps(CONFIG)
        with tempfile.TemporaryDirectory() as directory:
            path = Path(directory) / "gestures.json"
            path.write_bytes(text.encode() + b"\0garbage")
            for config in (text + "\0", text.encode() + b"\0}", path, str(path)):
                with self.subTest(config=type(config).__name__):
                    with self.assertRaisesRegex(ValueError, "NUL byte"):
                        tova.Tracker(config)
                    with tova.Tracker(CONFIG) as tracker, self.assertRaisesRegex(ValueError, "NUL byte"):
                        tracker.load(config)

    def test_missing_configuration_file(self):
        # A text that reads as a path is opened as one; a text that does not
        # still goes to the library ("not json" in test_bad_configurations).
        for name in ("gestures.jsn", "configs/raise", "/nonexistent/gestures.json"):
            with self.subTest(name=name), self.assertRaises(FileNotFoundError) as missing:
                tova.Tracker(name)
            self.assertIn(name, str(missing.exception))

    def test_library_not_loadable(self):
        with self.assertRaisesRegex(tova.TovaError, "Cannot load /nonexistent/libtova-c.so"):
            tova.load_library("/nonexistent/libtova-c.so")

    def test_environment_variable_names_the_library(self):
        # A fresh interpreter, since the default library is loaded once.
        code = "import tova\ntry:\n    tova.Tracker('{}')\nexcept tova.TovaError as e:\n    print(e)"
        environment = dict(os.environ, TOVA_LIBRARY="/nonexistent/libtova-c.so")
        output = subprocess.run([sys.executable, "-c", code], env=environment, capture_output=True,
                                text=True, check=True).stdout
        self.assertIn("Cannot load /nonexistent/libtova-c.so", output)

    def test_inspection_library_is_looked_for_beside_the_core(self):
        # The search libtova-c's shares: the variable, the places in order,
        # the system's search, and every place named when nothing is found.
        with tempfile.TemporaryDirectory() as folder, mock.patch.dict(os.environ), \
                mock.patch("ctypes.util.find_library", return_value=None):
            os.environ.pop("TOVA_INSPECT_LIBRARY", None)
            core = Path(folder) / "libtova-c.so"
            build = Path(folder) / "src" / "inspect"
            with self.assertRaises(tova.TovaError) as missing:
                _library.find_inspect_library(core)
            message = str(missing.exception)
            for place in ["TOVA_INSPECT_LIBRARY (not set)", Path(folder) / _library._INSPECT_FILE_NAMES[0],
                          build / _library._INSPECT_FILE_NAMES[0], "the system's library search for tova-inspect"]:
                self.assertIn(str(place), message)
            build.mkdir(parents=True)
            (build / _library._INSPECT_FILE_NAMES[-1]).touch()
            self.assertEqual(_library.find_inspect_library(core), str(build / _library._INSPECT_FILE_NAMES[-1]))
            (Path(folder) / _library._INSPECT_FILE_NAMES[0]).touch()
            self.assertEqual(_library.find_inspect_library(core), str(Path(folder) / _library._INSPECT_FILE_NAMES[0]))
            os.environ["TOVA_INSPECT_LIBRARY"] = "/nonexistent/libtova-inspect.so"
            self.assertEqual(_library.find_inspect_library(core), "/nonexistent/libtova-inspect.so")


if __name__ == "__main__":
    unittest.main()
