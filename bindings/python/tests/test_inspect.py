"""Looks inside a tracker through libtova-inspect: what the binding returns is
what the tova tool prints for the same text or recording."""

import json
import os
import re
import subprocess
import tempfile
import unittest
from pathlib import Path

import tova
from support import CONFIG, LEFT_UP, TWO_INPUTS, Clock, calibrate, image_of

ROOT = Path(__file__).resolve().parents[3]
EXAMPLES = ROOT / "examples"
TOOL = os.environ.get("TOVA_TOOL")
needs_tool = unittest.skipUnless(TOOL, "needs the tova tool (TOVA_TOOL)")


def tool(*args):
    """The tool's standard output; a refusal (exit status 1) still answers."""
    result = subprocess.run([TOOL, *map(str, args)], capture_output=True, text=True, timeout=60)
    if result.returncode not in (0, 1):
        raise AssertionError(f"tova {args} failed ({result.returncode}): {result.stderr}")
    return result.stdout


def broken(change):
    document = json.loads((EXAMPLES / "gestures.json").read_text())
    change(document)
    return json.dumps(document)


def _unknown_landmark(d):
    d["inputs"][0]["steps"][0]["constraints"][0]["landmark"] = "left_wirst"


def _zero_width(d):
    d["inputs"][0]["steps"][0]["constraints"][0]["cell"][2] = 0


def _no_priority(d):
    del d["inputs"][1]["steps"][0]["constraints"][0]["priority"]


def _repeated_id(d):
    d["inputs"][1]["id"] = d["inputs"][0]["id"]


TEXTS = [
    (EXAMPLES / "gestures.json").read_text(),
    broken(_unknown_landmark),
    broken(_zero_width),
    broken(_no_priority),
    broken(_repeated_id),
    '{\n  "schema_version": 2,\n  "inputs": [}\n',
    '{"schema_version": 2, "inputs": [{"id": "é", "name": 5}]}',
    "",
]


class Check(unittest.TestCase):
    def test_place_of_a_mistake(self):
        self.assertEqual(tova.check(TEXTS[0]), tova.Check(True, "", "", ""))
        verdict = tova.check(TEXTS[1])
        self.assertEqual((verdict.ok, verdict.message, verdict.path, verdict.hint),
                         (False, "Unknown landmark: left_wirst", "inputs[0].steps[0].constraints[0].landmark",
                          "did you mean left_wrist?"))
        lines = TEXTS[1].split("\n")
        self.assertTrue(lines[verdict.line - 1][verdict.column_characters - 1:].startswith('"left_wirst"'))
        # A dict is checked as its JSON text, and a failed check is the
        # message creating a tracker gives.
        self.assertEqual(tova.check(json.loads(TEXTS[2])), tova.check(TEXTS[2]))
        syntax = tova.check(TEXTS[5])
        self.assertEqual((syntax.line, syntax.column), (3, 14))
        with self.assertRaises(tova.TovaError) as raised:
            tova.Tracker(TEXTS[5])
        self.assertEqual(str(raised.exception), syntax.message)

    @needs_tool
    def test_same_as_the_tool(self):
        with tempfile.TemporaryDirectory() as folder:
            for index, text in enumerate(TEXTS):
                with self.subTest(text=index):
                    path = Path(folder) / f"{index}.json"
                    path.write_bytes(text.encode("utf-8"))
                    native = json.loads(tool("check", "--json", path))
                    self.assertEqual(native.pop("file"), str(path))
                    verdict = tova.check(text)
                    self.assertEqual({key: value for key, value in vars(verdict).items() if value is not None},
                                     native)


EXPLAIN_LINE = re.compile(r"^ *(-?\d+) ms  explain   (.*?)( \(mirrored\))?: (.*)$")


def explained_by_tool(config, recording, input_id):
    """The matcher lines of `tova replay --explain`: (ms, mirrored, text)."""
    lines = []
    for line in tool("replay", config, recording, "--explain", input_id).splitlines():
        match = EXPLAIN_LINE.match(line)
        if match and not match.group(4).startswith("frame not tracked: "):
            assert match.group(2) == input_id, line
            lines.append((int(match.group(1)), bool(match.group(3)), match.group(4)))
    return lines


def explained_by_binding(config, recording, input_id):
    """The same through Tracker.explain: after calibration, each frame the
    matchers saw, a matcher's line when its state (the line before "; ",
    without the positions) changes."""
    lines = []
    last = {False: None, True: None}
    calibrated = False
    with tova.Tracker(config) as tracker:
        for packet in tova.read_recording(recording):
            try:
                tracker.update(packet)
            except tova.TovaError:
                continue
            status = tracker.status()
            calibrated = calibrated or status.calibrated
            if not calibrated or status.reason != "tracked":
                continue
            for line in tracker.explain(input_id):
                mirrored = line.startswith("mirrored: ")
                text = line[len("mirrored: "):] if mirrored else line
                state = text.partition("; ")[0]
                if state != last[mirrored]:
                    last[mirrored] = state
                    lines.append((packet.timestamp_ms, mirrored, text))
    return lines


class Explain(unittest.TestCase):
    @needs_tool
    def test_examples_explain_as_the_tool_does(self):
        config = EXAMPLES / "gestures.json"
        ids = [entry["id"] for entry in json.loads(config.read_text())["inputs"]]
        recordings = sorted(EXAMPLES.glob("*/recording.frames"))
        self.assertTrue(recordings)
        for recording in recordings:
            # The input the example shows, or the first one for an example
            # that shows none of them firing.
            input_id = recording.parent.name if recording.parent.name in ids else ids[0]
            with self.subTest(example=recording.parent.name, input=input_id):
                expected = explained_by_tool(config, recording, input_id)
                self.assertTrue(expected)
                self.assertEqual(explained_by_binding(config, recording, input_id), expected)

    def test_lines_per_matcher_and_unknown_inputs(self):
        clock = Clock()
        with tova.Tracker(TWO_INPUTS) as tracker:
            calibrate(tracker, clock)
            tracker.update(clock.frame(left=LEFT_UP))
            self.assertEqual(tracker.explain("raise"), tracker.explain(0))
            self.assertEqual(len(tracker.explain(1)), 1)
            self.assertIn("left_wrist (8.00, -1.00)", tracker.explain(0)[0])
            for unknown, error in [("nope", ValueError), (2, ValueError), (-1, ValueError), (True, TypeError),
                                   (1.0, TypeError)]:
                with self.subTest(input=unknown), self.assertRaises(error):
                    tracker.explain(unknown)
            self.assertEqual([tracker.input_index(name) for name in ("raise", "wave", "nope")], [0, 1, -1])


class Status(unittest.TestCase):
    def test_status_through_calibration(self):
        clock = Clock()
        with tova.Tracker(CONFIG) as tracker:
            self.assertEqual((tracker.status().reason, tracker.status().calibrated), ("no_frame", False))
            tracker.update(clock.frame())
            collecting = tracker.status()
            self.assertEqual((collecting.reason, collecting.calibrated), ("collecting", False))
            self.assertTrue(collecting.advice.startswith("stand still"), collecting.advice)
            calibrate(tracker, clock)
            self.assertTrue(tracker.status().calibrated)
            # A frame the detector found nobody in: the library says so.
            clock.frame()
            tracker.update(tova.Packet.from_landmarks({}, timestamp_ms=clock.t, sequence=clock.sequence))
            self.assertEqual((tracker.status().reason, tracker.status().advice, tracker.status().calibrated),
                             ("shoulder_unusable", "no person in view", True))
            tracker.reset(full=True)
            self.assertEqual(tracker.status().calibrated, False)

    @needs_tool
    def test_text_is_the_tools(self):
        # The camera's image mirrored: the shoulders swap sides.
        packets = [tova.Packet.from_landmarks({"left_shoulder": image_of(2.0, 3.5),
                                               "right_shoulder": image_of(7.0, 3.5)},
                                              timestamp_ms=33 * i, sequence=i + 1) for i in range(3)]
        with tempfile.TemporaryDirectory() as folder:
            config, recording = Path(folder) / "config.json", Path(folder) / "mirrored.frames"
            config.write_text(json.dumps(CONFIG))
            tova.write_recording(recording, packets)
            said = tool("replay", config, recording).splitlines()[0]
        with tova.Tracker(CONFIG) as tracker:
            tracker.update(packets[0])
            status = tracker.status()
        self.assertEqual(status.reason, "shoulders_swapped")
        self.assertTrue(said.endswith(f"waiting for calibration: {status.text}"), said)
        self.assertEqual(status.advice, "the image looks mirrored")


class LandmarkNames(unittest.TestCase):
    def test_tables_are_the_librarys(self):
        """Every name and index of the binding's tables is the library's, and
        no other name is there but the wrists' second names."""
        inspect = tova.load_library().inspect

        def named(hand):
            names, index = {}, 0
            while (name := inspect.tova_inspect_landmark_name(hand, index)) is not None:
                names[name.decode("utf-8")] = index
                index += 1
            return names

        body, hand = named(0), named(1)
        self.assertEqual((len(body), len(hand)), (tova.HEAD + 1, tova.landmarks.HAND_LANDMARKS))
        self.assertEqual(tova.BODY_LANDMARKS,
                         {**body, "left_hand": body["left_wrist"], "right_hand": body["right_wrist"]})
        self.assertEqual(tova.HAND_LANDMARK_NAMES, hand)


class Grid(unittest.TestCase):
    def test_mapping_follows_the_person(self):
        clock = Clock()
        with tova.Tracker(CONFIG) as tracker:
            self.assertIsNone(tracker.grid_to_image(4.5, 3.5))
            self.assertIsNone(tracker.image_to_grid(0.5, 0.5, calibrated=False))
            tracker.update(clock.frame())
            self.assertIsNone(tracker.grid_to_image(4.5, 3.5))  # not calibrated yet
            calibrate(tracker, clock)
            for calibrated in (True, False):
                with self.subTest(calibrated=calibrated):
                    x, y = tracker.grid_to_image(8.0, -1.0, calibrated=calibrated)
                    self.assertAlmostEqual(x, image_of(8.0, -1.0)[0], places=5)
                    self.assertAlmostEqual(y, image_of(8.0, -1.0)[1], places=5)
                    gx, gy = tracker.image_to_grid(x, y, calibrated=calibrated)
                    self.assertAlmostEqual(gx, 8.0, places=4)
                    self.assertAlmostEqual(gy, -1.0, places=4)
            # The person steps to the side: only the live grid follows
            # (smoothed, so part of the way at first).
            tracker.update(tova.Packet.from_landmarks(
                {"left_shoulder": image_of(8.0, 3.5), "right_shoulder": image_of(3.0, 3.5)},
                timestamp_ms=clock.t + 33, sequence=clock.sequence + 1))
            self.assertAlmostEqual(tracker.grid_to_image(4.5, 3.5)[0], 0.5, places=5)
            self.assertTrue(0.5 < tracker.grid_to_image(4.5, 3.5, calibrated=False)[0] <= image_of(5.5, 3.5)[0])


if __name__ == "__main__":
    unittest.main()
