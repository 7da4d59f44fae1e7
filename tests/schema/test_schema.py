#!/usr/bin/env python3
"""The configuration's JSON Schema against the library.

Every valid document of the tests, the examples and the reference's examples
passes the schema (and `tova check`). Every invalid case below is refused by
both the schema and `tova check`, so the schema never claims a rule the
library does not have.

Rules the schema does not express (the library alone enforces them):
- uniqueness: input ids in the configuration; step ids and constraint ids
  within an input; each hand and finger once per finger list; the three
  control bindings may not share a gesture on one hand;
- cross-references: tolerance_for must name a high-priority constraint of the
  same list with the same landmark, type and interaction;
- arithmetic: a cell must end inside the grid (x + width and y + height at
  most 18);
- per-step lanes: one landmark's zones are either all without order or all in
  order groups, and the alternatives of one group share a type;
- counts across lists: at most one trigger slot per input over all its steps,
  at most 4096 constraints per input;
- keyboard rules: only the accepted virtual-key codes, at most 1024 keys and
  16384 bytes of text per input, valid UTF-8 without surrogates, and with
  action_mode hold the last keyboard action must be a shortcut;
- byte lengths: ids, names and actions are limited to 80 bytes of UTF-8, the
  schema counts characters, so it lets through some multi-byte strings that
  are too long;
- JSON form: integers must be written without a fraction or exponent (the
  schema accepts 1.0 for 1), the document at most 1 MiB and 32 levels deep;
- recorded points are compared after rounding to 32-bit floats, so values
  within a float's rounding of -9 or 18 may be judged differently.

Usage: test_schema.py SCHEMA TOVA SOURCE_DIR
"""
import copy
import json
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import jsonschema

SCHEMA_PATH, TOVA, SOURCE = (Path(arg) for arg in sys.argv[1:4])
SCHEMA = json.loads(SCHEMA_PATH.read_text(encoding="utf-8"))
VALIDATOR = jsonschema.Draft202012Validator(SCHEMA)


def load(path):
    # utf-8-sig: a test document starts with a byte-order mark.
    return json.loads(path.read_text(encoding="utf-8-sig"))


def tova_check(path):
    result = subprocess.run([str(TOVA), "check", str(path)], capture_output=True, text=True)
    return result.returncode, result.stdout.strip()


def valid_documents():
    documents = sorted((SOURCE / "tests/data/config").glob("pass_*.json"))
    documents.append(SOURCE / "examples/gestures.json")
    documents += sorted((SOURCE / "docs/examples").glob("*/config.json"))
    return documents


def reference_snippets():
    """The whole documents quoted in the configuration reference."""
    text = (SOURCE / "docs/configuration.md").read_text(encoding="utf-8")
    blocks = re.findall(r"```json\n(.*?)```", text, flags=re.S)
    return [block for block in blocks if '"schema_version"' in block]


# A small valid document that each invalid case changes in one place.
BASE = {
    "schema_version": 2,
    "tracking": {"hands": True},
    "controls": {"restart": {"gesture": "fist", "hand": "left"}, "recalibrate": {"gesture": "none", "hand": "left"},
                 "record_toggle": {"gesture": "v", "hand": "right"}, "validation_ms": 1000,
                 "post_gesture_delay_ms": 1000},
    "inputs": [{
        "id": "wave", "name": "", "action": "hello", "mirror": True, "space": "body",
        "max_duration_ms": 10000, "cooldown_ms": 0, "action_mode": "repeat", "repeat_interval_ms": 20,
        "keyboard": [{"keys": [17, 67]}, {"text": "hi"}],
        "constraints": [{"id": "body_up", "landmark": "head", "cell": [2, -5, 5, 6],
                         "type": "required", "priority": "high"}],
        "fingers": [{"hand": "right", "finger": "index", "pose": "extended"}],
        "steps": [{"id": "go", "mode": "ordered", "hold_ms": 1000,
                   "fingers": [{"hand": "left", "finger": "pinky", "pose": "closed", "stable_ms": 500, "grace_ms": 0}],
                   "constraints": [
            {"id": "a", "landmark": "right_wrist", "cell": [0, 0, 2, 2], "type": "required",
             "priority": "high", "order": 1},
            {"id": "a_wide", "landmark": "right_wrist", "cell": [0, 2, 2, 2], "type": "required",
             "priority": "low", "tolerance_for": "a",
             "fingers": [{"hand": "right", "finger": "thumb", "pose": "closed", "stable_ms": 50, "grace_ms": 300}]},
            {"id": "b", "landmark": "right_wrist", "cell": [3, 0], "type": "interaction",
             "priority": "high", "order": 2,
             "interaction": {"hand": "right", "gesture": "ok", "hold_ms": 60000}},
            {"id": "low_zone", "landmark": "left_hand", "cell": [-9, -9, 27, 27], "type": "forbidden",
             "priority": "low"},
            {"id": "corner", "landmark": "nose", "cell": [17, 17], "type": "required", "priority": "high"}]}],
        "recordings": [{"landmark": "right_wrist", "points": [[0, 0], [-9, 17.5]]}],
    }],
}


def changed(path, value):
    """BASE with the value at `path` (keys and indices) replaced; the
    ellipsis as value deletes it."""
    document = copy.deepcopy(BASE)
    target = document
    for key in path[:-1]:
        target = target[key]
    if value is ...:
        del target[path[-1]]
    else:
        target[path[-1]] = value
    return document


INPUT = ("inputs", 0)
STEP = INPUT + ("steps", 0)
FIRST = STEP + ("constraints", 0)
LAST = STEP + ("constraints", 2)
FINGER = INPUT + ("fingers", 0)


def constraints_of(count):
    return [{"id": f"c{i}", "landmark": "nose", "cell": [0, 0], "type": "required",
             "priority": "high"} for i in range(count)]



INVALID = {
    # wrong types
    "schema version as a string": changed(("schema_version",), "2"),
    "inputs as an object": changed(("inputs",), {}),
    "tracking hands as a string": changed(("tracking", "hands"), "true"),
    "mirror as a number": changed(INPUT + ("mirror",), 1),
    "name as null": changed(INPUT + ("name",), None),
    "cell element as a string": changed(FIRST + ("cell",), [0, "0"]),
    "cell element with a fraction": changed(FIRST + ("cell",), [0, 0.5]),
    "order as a string": changed(FIRST + ("order",), "1"),
    "recorded point element as a boolean": changed(INPUT + ("recordings", 0, "points"), [[0.5, True]]),
    "keyboard action keys and text": changed(INPUT + ("keyboard", 0), {"keys": [65], "text": "a"}),
    "keyboard action empty": changed(INPUT + ("keyboard", 0), {}),
    # unknown keys and missing keys
    "$schema key in the document": {**BASE, "$schema": "schema/tova.schema.json"},
    "unknown top-level key": {**BASE, "version": 2},
    "unknown input key (wrong case)": changed(INPUT + ("Mirror",), True),
    "unknown step key": changed(STEP + ("hold",), 100),
    "unknown constraint key": changed(FIRST + ("zone",), [0, 0]),
    "unknown finger key": changed(FINGER + ("stable",), 100),
    "unknown interaction key": changed(LAST + ("interaction", "hand_shape"), "ok"),
    "unknown controls key": changed(("controls", "delay_ms"), 1000),
    "unknown tracking key": changed(("tracking", "face"), True),
    "missing inputs": changed(("inputs",), ...),
    "missing schema version": changed(("schema_version",), ...),
    "input without name": changed(INPUT + ("name",), ...),
    "input without steps": changed(INPUT + ("steps",), ...),
    "step without constraints": changed(STEP + ("constraints",), ...),
    "constraint without priority": changed(FIRST + ("priority",), ...),
    "binding without gesture": changed(("controls", "restart"), {"hand": "left"}),
    "interaction constraint without interaction": changed(LAST + ("interaction",), ...),
    "interaction on a required constraint": changed(
        FIRST + ("interaction",), {"hand": "right", "gesture": "ok"}),
    # out of range
    "schema version 1": changed(("schema_version",), 1),
    "cell x below -9": changed(FIRST + ("cell",), [-10, 0]),
    "cell y above 17": changed(FIRST + ("cell",), [0, 18]),
    "cell width 0": changed(FIRST + ("cell",), [0, 0, 0, 1]),
    "cell height 28": changed(FIRST + ("cell",), [-9, -9, 1, 28]),
    "order 1025": changed(FIRST + ("order",), 1025),
    "validation_ms 99": changed(("controls", "validation_ms"), 99),
    "post_gesture_delay_ms 999": changed(("controls", "post_gesture_delay_ms"), 999),
    "max_duration_ms 10001": changed(INPUT + ("max_duration_ms",), 10001),
    "cooldown_ms -1": changed(INPUT + ("cooldown_ms",), -1),
    "repeat_interval_ms 19": changed(INPUT + ("repeat_interval_ms",), 19),
    "step hold_ms 1001": changed(STEP + ("hold_ms",), 1001),
    "interaction hold_ms 60001": changed(LAST + ("interaction", "hold_ms"), 60001),
    "stable_ms 49": changed(FINGER + ("stable_ms",), 49),
    "grace_ms 301": changed(FINGER + ("grace_ms",), 301),
    "key code 0": changed(INPUT + ("keyboard", 0, "keys"), [0]),
    "key code 256": changed(INPUT + ("keyboard", 0, "keys"), [256]),
    "recorded point at 18": changed(INPUT + ("recordings", 0, "points"), [[18, 0]]),
    "recorded point below -9": changed(INPUT + ("recordings", 0, "points"), [[0, -9.5]]),
    "empty input id": changed(INPUT + ("id",), ""),
    "input id of 81 bytes": changed(INPUT + ("id",), "x" * 81),
    "action of 81 bytes": changed(INPUT + ("action",), "x" * 81),
    "NUL in keyboard text": changed(INPUT + ("keyboard", 1, "text"), "a\u0000b"),
    "NUL in an input id": changed(INPUT + ("id",), "a\u0000b"),
    "NUL in an action": changed(INPUT + ("action",), "a\u0000b"),
    # bad spellings
    "landmark in capitals": changed(FIRST + ("landmark",), "Right_Wrist"),
    "misspelt landmark": changed(FIRST + ("landmark",), "right_wirst"),
    "type misspelt": changed(FIRST + ("type",), "require"),
    "priority medium": changed(FIRST + ("priority",), "medium"),
    "step mode sequential": changed(STEP + ("mode",), "sequential"),
    "action_mode Hold": changed(INPUT + ("action_mode",), "Hold"),
    "space world": changed(INPUT + ("space",), "world"),
    "finger thumbs": changed(FINGER + ("finger",), "thumbs"),
    "pose open": changed(FINGER + ("pose",), "open"),
    "hand both": changed(FINGER + ("hand",), "both"),
    "binding gesture peace": changed(("controls", "restart", "gesture"), "peace"),
    "interaction gesture none": changed(LAST + ("interaction", "gesture"), "none"),
    # list lengths and shapes
    "cell of 3 elements": changed(FIRST + ("cell",), [0, 0, 1]),
    "cell of 5 elements": changed(FIRST + ("cell",), [0, 0, 1, 1, 1]),
    "cell of 1 element": changed(FIRST + ("cell",), [0]),
    "recorded point of 3 numbers": changed(INPUT + ("recordings", 0, "points"), [[0, 0, 0]]),
    "no steps": changed(INPUT + ("steps",), []),
    "step without any constraint": changed(STEP + ("constraints",), []),
    "65 steps": changed(INPUT + ("steps",), [
        {"id": f"s{i}", "constraints": [{"id": f"c{i}", "landmark": "nose", "cell": [0, 0],
                                        "type": "required", "priority": "high"}]}
        for i in range(65)]),
    "65 inputs": changed(("inputs",), [dict(BASE["inputs"][0], id=f"i{i}") for i in range(65)]),
    "1025 input-level constraints": changed(INPUT + ("constraints",), constraints_of(1025)),
    "11 finger conditions": changed(INPUT + ("fingers",), [BASE["inputs"][0]["fingers"][0]] * 11),
    "35 recordings": changed(INPUT + ("recordings",), [{"landmark": "nose", "points": []}] * 35),
    "2049 recorded points": changed(INPUT + ("recordings", 0, "points"), [[0, 0]] * 2049),
    "256 shortcut keys": changed(INPUT + ("keyboard", 0, "keys"), list(range(1, 256)) + [1]),
    "257 keyboard actions": changed(INPUT + ("keyboard",), [{"text": "a"}] * 257),
    "empty shortcut": changed(INPUT + ("keyboard", 0, "keys"), []),
    "repeated shortcut key": changed(INPUT + ("keyboard", 0, "keys"), [65, 65]),
    # combinations of values that the schema can see
    "order group in a visited step": changed(STEP + ("mode",), "visited"),
    "order group on a low-priority constraint": changed(
        STEP + ("constraints", 1, "order"), 1),
    "order group on a forbidden constraint": changed(FIRST + ("type",), "forbidden"),
    "high priority with tolerance_for": changed(FIRST + ("tolerance_for",), "b"),
    "low-priority required without tolerance_for": changed(STEP + ("constraints", 1, "tolerance_for"), ...),
    "trigger at input level": changed(INPUT + ("constraints", 0, "type"), "trigger"),
    "order group at input level": changed(INPUT + ("constraints", 0, "order"), 1),
    "step with only a forbidden zone": changed(STEP + ("constraints",), [
        {"id": "f", "landmark": "nose", "cell": [0, 0], "type": "forbidden", "priority": "high"}]),
}


class SchemaAgreesWithTheLibrary(unittest.TestCase):
    def test_schema_is_a_valid_draft_2020_12_schema(self):
        jsonschema.Draft202012Validator.check_schema(SCHEMA)

    def test_valid_documents_pass(self):
        documents = valid_documents()
        self.assertTrue(any(path.parent.parent.name == "examples" for path in documents),
                        "the reference's examples were not found")
        for path in documents:
            with self.subTest(document=str(path.relative_to(SOURCE))):
                status, output = tova_check(path)
                self.assertEqual(status, 0, output)
                errors = [error.message for error in VALIDATOR.iter_errors(load(path))]
                self.assertEqual(errors, [])

    def test_reference_snippets_pass(self):
        snippets = reference_snippets()
        self.assertTrue(snippets, "the reference quotes no document")
        with tempfile.TemporaryDirectory() as directory:
            path = Path(directory) / "snippet.json"
            for number, snippet in enumerate(snippets):
                with self.subTest(snippet=number):
                    path.write_text(snippet, encoding="utf-8")
                    self.assertEqual(tova_check(path), (0, f"{path}: OK"))
                    self.assertEqual([error.message for error in VALIDATOR.iter_errors(json.loads(snippet))], [])

    def test_base_document_is_valid(self):
        self.assertEqual([error.message for error in VALIDATOR.iter_errors(BASE)], [])
        with tempfile.TemporaryDirectory() as directory:
            path = Path(directory) / "base.json"
            path.write_text(json.dumps(BASE), encoding="utf-8")
            self.assertEqual(tova_check(path), (0, f"{path}: OK"))

    def test_invalid_documents_fail_both(self):
        with tempfile.TemporaryDirectory() as directory:
            for name, document in INVALID.items():
                with self.subTest(case=name):
                    path = Path(directory) / "case.json"
                    path.write_text(json.dumps(document, ensure_ascii=False), encoding="utf-8")
                    status, output = tova_check(path)
                    self.assertEqual(status, 1, f"tova check accepts it: {output}")
                    self.assertFalse(VALIDATOR.is_valid(document), f"schema accepts it; tova says {output}")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=1)
