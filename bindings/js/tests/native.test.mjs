// The WebAssembly build against the native one: replays give the same
// events and hold changes as `tova replay --json`, and every query after
// every frame gives the same bytes as the native library.
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  CONFIG, CONFIG_PATH, EXAMPLES, INPUT_COUNT, hostileStream, nativeProgram, needsNative, queryDump, readPackets,
  run, temporaryRecording, tova,
} from "./support.mjs";

const streams = [...EXAMPLES, ["edges of the input", temporaryRecording(hostileStream())]];

// The replay's lines, as the tool prints them with --json; the calibration
// and status lines are left out, the inspection they need being outside the
// library (tests/inspect.test.mjs compares it).
function replay(packets) {
  const tracker = new tova.Tracker(CONFIG);
  const ids = JSON.parse(CONFIG).inputs.map((input) => input.id);
  const holding = ids.map(() => false);
  const lines = [];
  let events = 0;
  packets.forEach((packet, frame) => {
    const t_ms = packet.timestampMs;
    let fired = [];
    try {
      fired = tracker.update(packet);
    } catch (error) {
      assert.ok(error instanceof tova.TovaError, error);
      lines.push({ t_ms, kind: "rejected", frame: frame + 1, message: error.message });
    }
    for (const event of fired) {
      assert.equal(ids[event.index], event.id);
      lines.push({ t_ms: event.timestampMs, kind: "event", id: event.id, action: event.action });
      ++events;
    }
    ids.forEach((id, i) => {
      const now = tracker.active(i);
      if (now !== holding[i]) lines.push({ t_ms, kind: "hold", id, held: now });
      holding[i] = now;
    });
  });
  tracker.dispose();
  lines.push({ kind: "end", frames: packets.length, events });
  return lines;
}

// What of a native line the library itself decides: the tool adds its own
// reading of why a frame was refused or ignored.
const LIBRARY_FIELDS = {
  event: ["t_ms", "kind", "id", "action"], hold: ["t_ms", "kind", "id", "held"],
  rejected: ["t_ms", "kind", "frame", "message"], end: ["kind", "frames", "events"],
};
const libraryView = (line) => Object.fromEntries(LIBRARY_FIELDS[line.kind].map((key) => [key, line[key]]));

test("replays give the native tool's events and hold changes", needsNative("TOVA_TOOL"), () => {
  for (const [name, path] of streams) {
    const native = run(nativeProgram("TOVA_TOOL"), ["replay", "--json", CONFIG_PATH, path])
      .trim().split("\n").map((line) => JSON.parse(line)).filter((line) => line.kind !== "calibrated" && line.kind !== "status")
      .map(libraryView);
    assert.deepEqual(replay(readPackets(path)), native, name);
    if (name !== "edges of the input") {
      assert.ok(native.some((line) => line.kind === "event"), `${name} fires nothing: the comparison proves little`);
    }
  }
});

test("every query after every frame matches the native library byte for byte", needsNative("TOVA_QUERY_DUMP"), () => {
  for (const [name, path] of streams) {
    const native = run(nativeProgram("TOVA_QUERY_DUMP"), [CONFIG_PATH, path, `${INPUT_COUNT}`]).trimEnd().split("\n");
    const wasm = queryDump(CONFIG, readPackets(path), INPUT_COUNT);
    assert.equal(wasm.length, native.length, name);
    const first = wasm.findIndex((line, i) => line !== native[i]);
    assert.equal(first, -1, `${name}: line ${first} differs\n  wasm:   ${wasm[first]?.slice(0, 300)}\n  native: ${native[first]?.slice(0, 300)}`);
  }
});

test("the edge stream reaches the cases it is made for", () => {
  const dump = queryDump(CONFIG, hostileStream(), INPUT_COUNT).join("\n");
  assert.match(dump, /update -1 error Invalid frame metadata/);
  assert.match(dump, /^hand .*[0-9a-f]{8}/m, "no frame has an assigned hand");
});
