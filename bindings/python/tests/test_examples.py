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
REPLAY = HERE.parent / "examples" / "replay.py"
GUIDE = HERE.parents[2] / "docs" / "python.md"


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
                             [f"{fired:>8} ms  raise  jump", f"{len(packets)} frames, 1 events"])

            with open(recording, "ab") as stream:
                stream.write(b"\0" * 10)
            result = run(str(REPLAY), config, recording)
            self.assertEqual(result.returncode, 1)
            self.assertIn("cut off after 10 of 2096 bytes", result.stderr)


if __name__ == "__main__":
    unittest.main()
