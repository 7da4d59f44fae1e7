// The inspection queries of the package (status with its advice, body
// frames, grid mapping, matchers, zones, explain lines) against the native
// inspection library after every frame; the replay driver against `tova
// replay`; what a mirrored or moving person makes status() say; and a
// mirrored input's zones against the landmarks its explain lines name.
import assert from "node:assert/strict";
import { test } from "node:test";
import { parseAnswer } from "../lib/module.js";
import {
  CONFIG, CONFIG_PATH, EXAMPLES, INPUT_COUNT, hostileStream, nativeProgram, needsNative, readPackets, run,
  temporaryRecording, tova,
} from "./support.mjs";

// A still person's first second and a half, then x flipped (a mirrored
// image) or the person walking across it.
const still = () => readPackets(EXAMPLES.find(([name]) => name === "thumbs_up")[1]).slice(0, 40);
function mirrored() {
  return still().map((packet) => {
    for (let i = 0; i < 33; ++i) packet.setPose(i, { ...packet.pose(i), x: 1 - packet.pose(i).x });
    return packet;
  });
}
function walking() {
  return still().map((packet, k) => {
    for (let i = 0; i < 33; ++i) packet.setPose(i, { ...packet.pose(i), x: packet.pose(i).x - 0.2 + 0.004 * k });
    return packet;
  });
}

// The grid points inspect_dump maps, in its order.
const GRID_POINTS = [[0, 0], [4.5, 3.5], [9, 7], [-9, 18]];
const IMAGE_POINTS = [[0, 0], [0.25, 0.75], [1, 1]];
const pair = (point) => (point === null ? null : [point.x, point.y]);

// After every frame, what native/inspect_dump.c prints.
function inspectAll(packets) {
  const tracker = new tova.Tracker(CONFIG);
  const lines = packets.map((packet) => {
    try {
      tracker.update(packet);
    } catch (error) {
      if (!(error instanceof tova.TovaError)) throw error;
    }
    const { advice, progress, untracked, ...status } = tracker.status();
    const grid = [];
    for (const calibrated of [true, false]) {
      grid.push(...GRID_POINTS.map(([x, y]) => pair(tracker.gridToImage(x, y, { calibrated }))));
      grid.push(...IMAGE_POINTS.map(([x, y]) => pair(tracker.imageToGrid(x, y, { calibrated }))));
    }
    const inputs = Array.from({ length: INPUT_COUNT }, (_, i) => i);
    return { status, advice, progress: progress ?? -1, untracked, body: tracker.bodyFrame(), grid,
      matchers: inputs.map((i) => tracker.matchers(i)), zones: inputs.map((i) => tracker.zones(i)),
      explain: inputs.map((i) => tracker.explain(i).map((line) => `${line}\n`).join("")) };
  });
  tracker.dispose();
  return lines;
}

test("every inspection query matches the native inspection library after every frame",
  needsNative("TOVA_INSPECT_DUMP"), () => {
    const streams = [...EXAMPLES, ["edges of the input", temporaryRecording(hostileStream())],
      ["mirrored", temporaryRecording(mirrored())], ["walking", temporaryRecording(walking())]];
    for (const [name, path] of streams) {
      const native = run(nativeProgram("TOVA_INSPECT_DUMP"), [CONFIG_PATH, path, `${INPUT_COUNT}`])
        .trimEnd().split("\n").map((line) => JSON.parse(line));
      const wasm = inspectAll(readPackets(path));
      assert.equal(wasm.length, native.length, name);
      wasm.forEach((line, frame) => assert.deepEqual(line, native[frame], `${name}, frame ${frame}`));
    }
  });

test("times beyond 2^53 come back exact, as the native inspection writes them", needsNative("TOVA_INSPECT_DUMP"), () => {
  // A swipe: its matcher starts, and cools down after firing.
  const late = readPackets(EXAMPLES.find(([name]) => name === "swipe_left")[1]).map((packet) => {
    packet.timestampMs = packet.timestampBig + 2n ** 62n + 1n;
    return packet;
  });
  const native = run(nativeProgram("TOVA_INSPECT_DUMP"), [CONFIG_PATH, temporaryRecording(late), `${INPUT_COUNT}`])
    .trimEnd().split("\n").map(parseAnswer);
  const wasm = inspectAll(late);
  wasm.forEach((line, frame) => assert.deepEqual(line, native[frame], `frame ${frame}`));
  const matchers = wasm.flatMap((line) => line.matchers.flat());
  assert.ok(matchers.some((m) => late.some((packet) => packet.timestampBig === m.started_at_ms)), "no exact start");
  assert.ok(matchers.some((m) => typeof m.cooling_down_until_ms === "bigint"), "no exact end of a cool-down");

  const tracker = new tova.Tracker(CONFIG);
  const events = late.flatMap((packet) => tracker.update(packet).map((event) => [event.timestampMs, packet.timestampBig]));
  assert.ok(events.length > 0);
  for (const [fired, frame] of events) assert.equal(fired, frame);
  tracker.dispose();
});

test("status() says why a mirrored or moving person never calibrates", () => {
  const cases = [
    [mirrored(), "shoulders_swapped", "shoulders swapped (is the image mirrored?)"],
    [walking(), "moving", /^person moving: shoulders moved 0\.0\d\d, 0\.0\d\d allowed$/],
  ];
  for (const [packets, reason, text] of cases) {
    const tracker = new tova.Tracker(CONFIG);
    assert.deepEqual(tracker.status(),
      { calibrated: false, reason: "no_frame", text: "no frame yet", advice: "no frame yet", progress: null, untracked: "" });
    // A walking person's collection restarts every few frames: between the
    // restarts the status is "collecting".
    const seen = packets.map((packet) => {
      tracker.update(packet);
      return tracker.status();
    });
    assert.ok(seen.every((status) => !status.calibrated));
    const status = seen.findLast((status) => status.reason === reason);
    assert.ok(status, `${reason} never seen`);
    assert.match(status.text, text instanceof RegExp ? text : new RegExp(`^${text.replace(/[()?]/g, "\\$&")}$`));
    if (reason === "moving") assert.ok(status.distance > status.allowed, JSON.stringify(status));
    tracker.dispose();
  }
});

test("the grid maps both ways through the body frames: the shoulders sit at their grid places", () => {
  const tracker = new tova.Tracker(CONFIG);
  assert.equal(tracker.gridToImage(4.5, 3.5, { calibrated: false }), null);
  assert.equal(tracker.imageToGrid(0.5, 0.5), null);
  const packets = still();
  for (const packet of packets) tracker.update(packet);
  assert.equal(tracker.status().calibrated, true);
  for (const calibrated of [true, false]) {
    // The left shoulder lies 2.5 units along the axis from the midpoint,
    // grid (4.5, 3.5); the right one 2.5 units the other way.
    for (const [name, gx] of [["left_shoulder", 7], ["right_shoulder", 2]]) {
      const at = tracker.coordinate(name);
      const g = tracker.imageToGrid(at.x, at.y, { calibrated });
      assert.ok(Math.abs(g.x - gx) < 0.1 && Math.abs(g.y - 3.5) < 0.1, `${name}: ${g.x}, ${g.y}`);
      const back = tracker.gridToImage(g.x, g.y, { calibrated });
      assert.ok(Math.abs(back.x - at.x) < 1e-5 && Math.abs(back.y - at.y) < 1e-5, `${name} back at ${back.x}, ${back.y}`);
    }
  }
  assert.deepEqual(tracker.zones(99), []);
  assert.deepEqual(tracker.explain(99), []);
  assert.deepEqual(tracker.matchers(99), []);
  tracker.dispose();
});

test("status() advises what a person can do", () => {
  const person = () => still().slice(0, 8);
  const without = (landmarks) => person().map((packet) => {
    for (const i of landmarks) packet.setPose(i, null);
    return packet;
  });
  const cases = [
    [person(), "collecting", /^stand still: \d+ of \d+ (ms|still frames)$/],
    [mirrored(), "shoulders_swapped", /^the image looks mirrored$/],
    [walking(), "moving", /^stand still$/],
    [without([11]), "shoulder_unusable", /^left shoulder not visible$/],
    [without(Array.from({ length: 33 }, (_, i) => i)), "shoulder_unusable", /^no person in view$/],
  ];
  for (const [packets, reason, advice] of cases) {
    const tracker = new tova.Tracker(CONFIG);
    const seen = packets.map((packet) => {
      tracker.update(packet);
      return tracker.status();
    });
    const status = seen.findLast((s) => s.reason === reason) ?? tracker.status();
    assert.equal(status.reason, reason);
    assert.match(status.advice, advice);
    if (reason === "collecting") assert.ok(status.progress > 0 && status.progress < 1, `${status.progress}`);
    else assert.equal(status.progress, null);
    assert.equal(status.untracked, "", "not calibrated: no explain line");
    tracker.dispose();
  }
});

// `tova replay` prints each line with the time column and "explain   ID" or
// "explain   ID (mirrored)" before what the library's explain line says.
const explained = (line) => line.replace(/^ *-?\d+ ms {2}explain {3}\S+ \(mirrored\): /, "mirrored: ")
  .replace(/^ *-?\d+ ms {2}explain {3}\S+: /, "");

test("a Replay prints what tova replay prints, line for line, and explains as --explain does", needsNative("TOVA_TOOL"), () => {
  // Each example explains its own input; the edited thumbs_up recording
  // explains thumbs_up through frames repeated after calibration.
  const streams = [...EXAMPLES.map(([name, path]) => [name, path, name]),
    ["edges of the input", temporaryRecording(hostileStream()), "thumbs_up"],
    ["mirrored", temporaryRecording(mirrored()), null]];
  const ids = JSON.parse(CONFIG).inputs.map((input) => input.id);
  let untrackedLines = 0;
  for (const [name, path, shown] of streams) {
    const explain = shown === null ? null : ids.indexOf(shown);
    const tracker = new tova.Tracker(CONFIG);
    const replay = new tova.Replay(tracker, { explain });
    const lines = [];
    for (const packet of readPackets(path)) {
      const step = replay.feed(packet);
      lines.push(...step.lines);
      // The explain lines the frame printed are those explain() gives now,
      // or on a frame not tracked the status's line.
      const now = explain === null ? [] : tracker.explain(explain);
      const untracked = tracker.status().untracked;
      for (const line of step.lines.filter((l) => /^ *-?\d+ ms {2}explain {3}/.test(l))) {
        if (/: frame not tracked: /.test(line)) {
          assert.equal(explained(line), untracked, name);
          ++untrackedLines;
        } else assert.ok(now.includes(explained(line)), `${name}: ${line} not among ${JSON.stringify(now)}`);
      }
    }
    lines.push(...replay.end());
    const args = explain === null ? [] : ["--explain", ids[explain]];
    const native = run(nativeProgram("TOVA_TOOL"), ["replay", ...args, CONFIG_PATH, path]);
    assert.equal(lines.map((line) => `${line}\n`).join(""), native, name);
    replay.dispose();
    tracker.dispose();
  }
  assert.ok(untrackedLines > 0, "no frame went untracked after calibration");
});

// The mirrored matcher reads each landmark's partner: its explain line and
// its zone both name the partner, at the partner's own grid position, as
// `tova replay --explain` shows it.
test("a mirrored input's explain line names the landmark its zone tests, where it stands", () => {
  const ids = JSON.parse(CONFIG).inputs.map((input) => input.id);
  const index = ids.indexOf("touch_shoulder");
  const tracker = new tova.Tracker(CONFIG);
  let checked = 0;
  for (const packet of readPackets(EXAMPLES.find(([name]) => name === "touch_shoulder")[1])) {
    tracker.update(packet);
    if (tracker.status().reason !== "tracked") continue;
    const zones = tracker.zones(index);
    assert.deepEqual(zones.map((zone) => [zone.landmark, zone.cell, zone.x_edges, zone.mirrored]),
      [["right_wrist", [6, 2, 3, 3], "[)", false], ["left_wrist", [0, 2, 3, 3], "(]", true]]);
    const line = tracker.explain(index).find((l) => l.startsWith("mirrored: "));
    const [, named, x, y] = line.match(/; (\w+) \((-?\d+\.\d\d), (-?\d+\.\d\d)\)$/);
    const mirroredZone = zones[1];
    assert.equal(named, mirroredZone.landmark, line);
    const at = tracker.coordinate(mirroredZone.landmark);
    const g = tracker.imageToGrid(at.x, at.y, { calibrated: mirroredZone.frame === "calibrated" });
    // The library reads the landmark its own way: the same place within rounding.
    assert.ok(Math.abs(x - g.x) < 0.011 && Math.abs(y - g.y) < 0.011, `${line}: at ${g.x}, ${g.y}`);
    ++checked;
  }
  assert.ok(checked > 10, `only ${checked} tracked frames`);
  tracker.dispose();
});
