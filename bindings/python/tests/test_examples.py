"""The documentation's example and the replay script run as written."""

import json
import os
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import tova
from support import CONFIG, LEFT_UP, Clock, calibration

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[2]
REPLAY = HERE.parent / "examples" / "replay.py"
GUIDE = ROOT / "docs" / "python.md"


def run(*args):
    return subprocess.run([sys.executable, *args], capture_output=True, text=True, timeout=60)


class Examples(unittest.TestCase):
    def test_documented_example(self):
        blocks = re.findall(r"```python\n(.*?)```", GUIDE.read_text(), re.S)
        self.assertTrue(blocks, f"no Python example in {GUIDE}")
        result = run("-c", blocks[0])
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(lines[0], "1122 raise jump")
        self.assertTrue(lines[1].startswith("True Coordinate(x=0.62"), lines[1])

    @unittest.skipUnless(os.environ.get("TOVA_TOOL"), "needs the tova tool (TOVA_TOOL)")
    def test_documented_replay(self):
        # The guide replays a recording `make demo` writes; the tool
        # synthesises that one here from its scene.
        command = re.search(r"^python3 (\S+) (\S+) build/demo/(\w+)\.frames$", GUIDE.read_text(), re.M)
        self.assertIsNotNone(command, "no replay command in the guide")
        script, config, name = command.groups()
        with tempfile.TemporaryDirectory() as directory:
            recording = os.path.join(directory, f"{name}.frames")
            subprocess.run([os.environ["TOVA_TOOL"], "synth", str(ROOT / "examples" / name / "scene.json"),
                            "-o", recording], check=True, capture_output=True)
            result = run(str(ROOT / script), str(ROOT / config), recording)
        self.assertEqual(result.returncode, 0, result.stderr)
        expected = re.search(r"which prints `(.*?)` and `(.*?)`", GUIDE.read_text().replace("\n", " "))
        self.assertEqual(result.stdout.split(), " ".join(expected.groups()).split())

    def test_replay(self):
        clock = Clock()
        packets = calibration(clock) + [clock.frame(left=LEFT_UP), clock.frame(left=LEFT_UP), clock.frame()]
        with tempfile.TemporaryDirectory() as directory:
            config = os.path.join(directory, "gestures.json")
            recording = os.path.join(directory, "session.rec")
            Path(config).write_text(json.dumps(CONFIG))
            tova.write_recording(recording, packets)

            result = run(str(REPLAY), config, recording)
            self.assertEqual(result.returncode, 0, result.stderr)
            fired = packets[-3].timestamp_ms
            self.assertEqual(result.stdout.splitlines(),
                             [f"{fired:>8} ms  raise  jump", f"{len(packets)} frames, 1 event"])

            with open(recording, "ab") as stream:
                stream.write(b"\0" * 10)
            result = run(str(REPLAY), config, recording)
            self.assertEqual(result.returncode, 1)
            self.assertIn("cut off after 10 of 2096 bytes", result.stderr)


if __name__ == "__main__":
    unittest.main()
