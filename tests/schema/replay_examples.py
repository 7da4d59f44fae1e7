#!/usr/bin/env python3
"""Replays each example of the configuration reference with the real tool.

Each folder of EXAMPLES holds config.json, scene.json and expected.txt: the
configuration must pass `tova check`, and replaying the recording that
`tova synth` makes from the scene must print exactly expected.txt. The
reference quotes both files, and must quote them as they are.

Usage: replay_examples.py TOVA EXAMPLES REFERENCE
"""
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

TOVA, EXAMPLES, REFERENCE = (Path(arg) for arg in sys.argv[1:4])


def tova(*arguments):
    return subprocess.run([str(TOVA), *map(str, arguments)], capture_output=True, text=True)


class ReferenceExamples(unittest.TestCase):
    def test_each_example_replays_as_expected(self):
        folders = sorted(path.parent for path in EXAMPLES.glob("*/scene.json"))
        reference = REFERENCE.read_text(encoding="utf-8")
        self.assertTrue(folders, f"no examples in {EXAMPLES}")
        with tempfile.TemporaryDirectory() as directory:
            for folder in folders:
                with self.subTest(example=folder.name):
                    config = folder / "config.json"
                    checked = tova("check", config)
                    self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
                    recording = Path(directory) / f"{folder.name}.frames"
                    made = tova("synth", folder / "scene.json", "-o", recording, "--quiet")
                    self.assertEqual(made.returncode, 0, made.stderr)
                    replayed = tova("replay", config, recording)
                    self.assertEqual(replayed.returncode, 0, replayed.stderr)
                    expected = (folder / "expected.txt").read_text(encoding="utf-8")
                    self.assertEqual(replayed.stdout, expected,
                                     f"regenerate with: tova replay {config} RECORDING > {folder}/expected.txt")
                    for quoted in (config.read_text(encoding="utf-8"), expected):
                        self.assertIn(quoted, reference, f"{REFERENCE.name} does not quote {folder.name} as it is")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=1)
