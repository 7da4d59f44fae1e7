"""`tova render` run as a user runs it: a synthesised recording drawn as SVG and
HTML, the drawing read back as XML and rasterised with rsvg-convert, the
checked-in grid picture regenerated, and the error paths.

Usage: test_render.py TOVA_BINARY REPOSITORY_ROOT
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zlib

TOVA = sys.argv.pop(1) if __name__ == "__main__" else os.environ["TOVA_TOOL"]
ROOT = sys.argv.pop(1) if __name__ == "__main__" else os.environ["TOVA_ROOT"]
SVG = "{http://www.w3.org/2000/svg}"
PACKET_SIZE = 2096

# One input with a required zone above the left shoulder and a low-priority
# forbidden zone on the right, mirrored; a second input that never fires.
# The first id carries markup, a control character and a character XML does
# not allow, none of which may break the XML; SHOWN is how the picture writes it.
UP = 'up<&>"\x07\ufffe'
SHOWN = 'up<&>"\\x07\\uFFFE'
CONFIG = {
    "schema_version": 2,
    "inputs": [
        {"id": UP, "name": "", "action": "jump", "mirror": True,
         "steps": [{"id": "s", "constraints": [
             {"id": "high", "landmark": "left_wrist", "cell": [6, -5, 5, 4],
              "type": "required", "priority": "high"},
             {"id": "other", "landmark": "right_wrist", "cell": [-3, -5, 3, 4],
              "type": "forbidden", "priority": "low"}]}]},
        {"id": "idle", "name": "", "action": "none",
         "steps": [{"id": "s", "constraints": [
             {"id": "rest", "landmark": "nose", "cell": [-9, -9], "type": "trigger", "priority": "high"}]}]},
    ],
}
# The left wrist rises into the zone, stays, and comes back down.
SCENE = {
    "fps": 25, "duration_ms": 2400,
    "keyframes": [
        {"t": 0, "landmarks": {"left_wrist": [7.8, 9.8]}},
        {"t": 500, "landmarks": {"left_wrist": [8.5, -3]}},
        {"t": 1500, "landmarks": {"left_wrist": [8.5, -3]}},
        {"t": 2000, "landmarks": {"left_wrist": [7.8, 9.8]}},
    ],
}


def slurp(path, mode="r"):
    with open(path, mode) as file:
        return file.read()


def write(path, data, mode="w"):
    with open(path, mode) as file:
        file.write(data)


def tova(*arguments):
    return subprocess.run([TOVA, *arguments], capture_output=True, text=True, check=False)


def png_pixels(path):
    """The RGBA rows of an 8-bit RGBA PNG, as rsvg-convert writes it."""
    data = slurp(path, "rb")
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 6), (depth, colour)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride, rows, previous = width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = previous[i]
            c = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, rows


class Render(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp()
        cls.config = os.path.join(cls.dir, "config.json")
        cls.scene = os.path.join(cls.dir, "scene.json")
        cls.recording = os.path.join(cls.dir, "recording.frames")
        write(cls.config, json.dumps(CONFIG))
        write(cls.scene, json.dumps(SCENE))
        assert tova("synth", cls.scene, "-o", cls.recording).returncode == 0
        replay = tova("replay", cls.config, cls.recording, "--json")
        assert replay.returncode == 0, replay.stderr
        cls.lines = [json.loads(line) for line in replay.stdout.splitlines()]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def render(self, name, *options):
        path = os.path.join(self.dir, name)
        result = tova("render", self.config, self.recording, "-o", path, *options)
        self.assertEqual(result.returncode, 0, result.stderr)
        return path

    def happened(self, kind):
        return [line for line in self.lines if line["kind"] == kind]

    def test_zones_trails_and_timeline_are_where_the_replay_puts_them(self):
        root = ET.parse(self.render("up.svg", "--input", UP)).getroot()
        zones = {(r.get("class"), r.get("x"), r.get("y"), r.get("width"), r.get("height"), r.get("data-landmark"))
                 for r in root.iter(SVG + "rect") if "zone" in r.get("class", "").split() and r.find(SVG + "title") is not None}
        self.assertEqual(zones, {
            ("zone required", "6", "-5", "5", "4", "left_wrist"),
            ("zone forbidden low", "-3", "-5", "3", "4", "right_wrist"),
            # Mirror images about x = 4.5, tested on the partner landmark.
            ("zone required mirrored", "-2", "-5", "5", "4", "right_wrist"),
            ("zone forbidden low mirrored", "9", "-5", "3", "4", "left_wrist"),
        })
        self.assertEqual({t.text for t in root.iter(SVG + "title")},
                         {"s/high", "s/other", "s/high (mirrored)", "s/other (mirrored)"})

        trails = {g.get("data-landmark"): g for g in root.iter(SVG + "g") if g.get("data-landmark")}
        self.assertEqual(set(trails), {"left_wrist", "right_wrist"})
        points = [tuple(map(float, p.split(","))) for line in trails["left_wrist"].iter(SVG + "polyline")
                  for p in line.get("points").split()]
        # The scene holds the left wrist at (8.5, -3) and at rest at (7.8, 9.8).
        self.assertTrue(any(abs(x - 8.5) < 0.05 and abs(y + 3) < 0.05 for x, y in points), points)
        self.assertTrue(any(abs(x - 7.8) < 0.05 and abs(y - 9.8) < 0.05 for x, y in points), points)
        ticks = [int(c.get("data-t")) for c in trails["left_wrist"].iter(SVG + "circle") if c.get("class") == "tick"]
        self.assertGreaterEqual(len(ticks), 5)
        self.assertEqual(ticks, sorted(ticks))

        events = [int(p.get("data-t")) for p in root.iter(SVG + "path") if p.get("class") == "event"]
        self.assertEqual(events, [line["t_ms"] for line in self.happened("event")])
        holds = [(int(r.get("data-from")), int(r.get("data-to"))) for r in root.iter(SVG + "rect")
                 if r.get("class") == "hold"]
        hold_lines = self.happened("hold")
        self.assertEqual(holds, [(hold_lines[0]["t_ms"], hold_lines[1]["t_ms"])])
        rows = [g.get("data-input") for g in root.iter(SVG + "g") if g.get("data-input")]
        self.assertEqual(rows, [SHOWN])  # "idle" has nothing on the timeline
        calibration = [int(l.get("data-t")) for l in root.iter(SVG + "line") if l.get("class") == "calibration"]
        self.assertEqual(calibration, [self.happened("calibrated")[0]["t_ms"]])
        self.assertEqual(len([g for g in root.iter(SVG + "g") if g.get("id") == "now"]), 1)

    def test_every_input_without_input_and_a_window_with_from_and_to(self):
        root = ET.parse(self.render("all.svg")).getroot()
        titles = {t.text for t in root.iter(SVG + "title")}
        self.assertIn(SHOWN + ": s/high", titles)
        self.assertIn("idle: s/rest", titles)

        event = self.happened("event")[0]["t_ms"]
        calibrated = self.happened("calibrated")[0]["t_ms"]
        window = ET.parse(self.render("window.svg", "--input", UP, "--from", str(calibrated + 1),
                                      "--to", str(event - 1))).getroot()
        self.assertEqual([p for p in window.iter(SVG + "path") if p.get("class") == "event"], [])
        self.assertEqual([l for l in window.iter(SVG + "line") if l.get("class") == "calibration"], [])
        ticks = [int(c.get("data-t")) for c in window.iter(SVG + "circle") if c.get("class") == "tick"]
        self.assertTrue(ticks and all(calibrated < t < event for t in ticks), ticks)
        time = next(g for g in window.iter(SVG + "g") if g.get("class") == "time")
        self.assertEqual((time.get("data-from"), time.get("data-to")), (str(calibrated + 1), str(event - 1)))

    def test_the_picture_is_not_blank(self):
        png = os.path.join(self.dir, "up.png")
        subprocess.run(["rsvg-convert", self.render("raster.svg", "--input", UP), "-o", png], check=True)
        width, height, rows = png_pixels(png)
        self.assertGreater(width, 100)
        pixels = [row[i:i + 4] for row in rows for i in range(0, len(row), 4)]
        white = sum(1 for p in pixels if p == b"\xff\xff\xff\xff")
        self.assertGreater(len(set(pixels)), 20)  # zones, trails and lines in several colours
        self.assertLess(white, 0.97 * len(pixels))
        self.assertGreater(white, 0.3 * len(pixels))  # an opaque white page, not a smear

    def test_html_embeds_the_svg_and_refers_to_nothing_outside(self):
        text = slurp(self.render("up.html", "--input", UP))
        start, end = text.index("<svg"), text.index("</svg>") + len("</svg>")
        ET.fromstring(text[start:end])
        self.assertIn('<input type="range"', text)
        self.assertIn("<script>", text)
        outside = text.replace('xmlns="http://www.w3.org/2000/svg"', "")
        for reference in ("src=", "href", "url(", "@import", "http:", "https:", "//fonts", "<link"):
            self.assertNotIn(reference, outside)
        frames = json.loads(text[text.index("const frames = ") + 15:].split(";\n", 1)[0])
        self.assertEqual(len(frames[0]), 1 + 2 * 35)  # time, then x and y of each drawing slot

    def test_grid_picture_regenerates_byte_for_byte(self):
        path = os.path.join(self.dir, "grid.svg")
        result = tova("render", "--grid", "-o", path)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(slurp(path, "rb"), slurp(os.path.join(ROOT, "docs", "grid.svg"), "rb"),
                         "regenerate with: tova render --grid -o docs/grid.svg")
        texts = [t.text for t in ET.parse(path).getroot().iter(SVG + "text")]
        for label in ("right shoulder (2, 3.5)", "left shoulder (7, 3.5)", "head (4.5, 0.5)"):
            self.assertIn(label, texts)

    def test_bad_arguments_exit_2_and_unreadable_inputs_exit_1_naming_the_file(self):
        d = self.dir
        short = os.path.join(d, "short.frames")
        write(short, b"\0" * (PACKET_SIZE + 100), "wb")
        empty = os.path.join(d, "empty.frames")
        write(empty, b"", "wb")
        # Written through, the link would replace the recording it points at.
        alias = os.path.join(d, "alias.svg")
        os.symlink(self.recording, alias)
        out = os.path.join(d, "out.svg")
        cases = [
            ([self.config, self.recording], 2, "--output"),
            ([self.config, self.recording, "-o", os.path.join(d, "out.png")], 2, ".svg or .html"),
            ([self.config, "-o", out], 2, "CONFIG and RECORDING"),
            ([self.config, self.recording, "extra", "-o", out], 2, "extra"),
            (["--grid", self.config, "-o", out], 2, "--grid"),
            ([self.config, self.recording, "-o", out, "--from", "500", "--to", "100"], 2, "before --from"),
            ([self.config, self.recording, "-o", out, "--from", "-5"], 2, "is a time in ms, 0 or more, not -5"),
            ([self.config, self.recording, "-o", out, "--to", "-1"], 2, "is a time in ms, 0 or more, not -1"),
            # Windows with nothing to draw: after the recording's end, and before calibration.
            ([self.config, self.recording, "-o", out, "--from", "900000"], 1, "no tracked frame from 900000"),
            ([self.config, self.recording, "-o", out, "--to", "500"], 1, "no tracked frame from 0 to 500 ms"),
            ([self.config, self.recording, "-o", out, "--to", str(2 ** 62)], 2, "--to"),
            ([self.config, self.recording, "-o", out, "--input", ""], 2, "never empty"),
            ([self.config, self.recording, "-o", alias], 2, "itself"),
            ([os.path.join(d, "missing.json"), self.recording, "-o", out], 1, "missing.json"),
            ([self.config, os.path.join(d, "missing.frames"), "-o", out], 1, "missing.frames"),
            ([self.config, d, "-o", out], 1, d),
            ([self.config, short, "-o", out], 1, "short.frames"),
            ([self.config, empty, "-o", out], 1, "empty.frames"),
            ([self.recording, self.recording, "-o", out], 1, "recording.frames"),
            ([self.config, self.recording, "-o", out, "--input", "nope"], 1, "nope"),
            ([self.config, self.recording, "-o", os.path.join(d, "no", "such", "dir.svg")], 1, "dir.svg"),
        ]
        for arguments, status, message in cases:
            with self.subTest(arguments=arguments):
                result = tova("render", *arguments)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertNotRegex(result.stderr, r"\d{20}")
                self.assertEqual(result.stdout, "")
        self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
