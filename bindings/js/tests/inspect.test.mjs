// The inspection queries of the package (status, bodyFrame, matchers)
// against the native inspection library after every frame, and what a
// mirrored or moving person makes status() say.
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

function inspectAll(packets) {
  const tracker = new tova.Tracker(CONFIG);
  const lines = packets.map((packet) => {
    try {
      tracker.update(packet);
    } catch (error) {
      if (!(error instanceof tova.TovaError)) throw error;
    }
    const matchers = [];
    for (let i = 0; i < INPUT_COUNT; ++i) matchers.push(tracker.matchers(i));
    return { status: tracker.status(), body: tracker.bodyFrame(), matchers };
  });
  tracker.dispose();
  return lines;
}

test("status, body frames and matchers match the native inspection after every frame",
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
    assert.deepEqual(tracker.status(), { calibrated: false, reason: "no_frame", text: "no frame yet" });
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

test("bodyFrame() maps a landmark's image position to its grid cell", () => {
  const tracker = new tova.Tracker(CONFIG);
  const packets = still();
  for (const packet of packets) tracker.update(packet);
  assert.equal(tracker.status().calibrated, true);
  const { live, calibrated, aspect } = tracker.bodyFrame();
  assert.ok(live.valid && live.calibrated && calibrated.valid);
  assert.equal(aspect, Math.fround(packets.at(-1).aspect));
  // The shoulders' midpoint is grid (4.5, 3.5); the left shoulder lies
  // 2.5 units along the axis (one unit being 0.2 shoulder widths).
  const grid = (p) => {
    const dx = p.x * aspect - live.centre.x;
    const dy = p.y - live.centre.y;
    return [(dx * live.axis.x + dy * live.axis.y) / live.unit + 4.5, (dy * live.axis.x - dx * live.axis.y) / live.unit + 3.5];
  };
  const [lx, ly] = grid(tracker.coordinate("left_shoulder"));
  assert.ok(Math.abs(lx - 7) < 0.05 && Math.abs(ly - 3.5) < 0.05, `${lx}, ${ly}`);
  assert.deepEqual(tracker.matchers(99), []);
  assert.throws(() => tracker.matchers("0"), TypeError);
  tracker.dispose();
});
