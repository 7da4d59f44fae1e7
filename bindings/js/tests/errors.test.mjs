// Failures cross the boundary with the library's exact texts and leave the
// tracker usable; wrong arguments are refused before they reach the module,
// and the module speaks the interface the package was written for.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import createTovaModule from "../dist/tova.mjs";
import { readText } from "../lib/module.js";
import { trackerClass } from "../lib/tracker.js";
import { CONFIG, EXAMPLES, INPUT_COUNT, ROOT, readPackets, tova } from "./support.mjs";

const RAISE = {
  id: "raise", name: "Raise", action: "jump",
  steps: [{ id: "up", constraints: [
    { id: "hand_up", landmark: "left_wrist", cell: [7, -2, 3, 3], type: "required", priority: "high" }] }],
};
const config = (change) => {
  const document = { schema_version: 2, inputs: [structuredClone(RAISE)] };
  change(document);
  return JSON.stringify(document);
};
const raiseLeft = readPackets(EXAMPLES.find(([name]) => name === "raise_left")[1]);
const throwsTova = (call, message) =>
  assert.throws(call, (error) => error instanceof tova.TovaError && error.name === "TovaError" && error.message === message,
    `expected TovaError(${JSON.stringify(message)})`);

test("configuration failures carry the library's message", () => {
  const cases = [
    ["{", "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error while parsing object key - unexpected end of input; expected string literal"],
    [config((d) => { d.inputs[0].id = ""; }), "Input IDs must be nonempty and unique"],
    [config((d) => { d.inputs.push(structuredClone(RAISE)); }), "Input IDs must be nonempty and unique"],
    [config((d) => { d.inputs[0].steps[0].constraints[0].landmark = "left_hnd"; }), "Unknown landmark: left_hnd"],
    [config((d) => { d.inputs[0].steps = []; }), "Generic inputs need 1..64 steps"],
    [config((d) => { d.schema_version = 1; }), "schema_version is out of range"],
    ["{}", "[json.exception.out_of_range.403] key 'schema_version' not found"],
  ];
  const tracker = new tova.Tracker(config(() => {}));
  for (const [text, message] of cases) {
    throwsTova(() => new tova.Tracker(text), message);
    throwsTova(() => tracker.load(text), message);
  }
  tracker.dispose();
});

test("a tracker stays usable after every kind of thrown error", () => {
  const tracker = new tova.Tracker(CONFIG);
  const before = tracker.export();
  throwsTova(() => tracker.load("[]"), "[json.exception.type_error.304] cannot use at() with array");
  assert.equal(tracker.export(), before, "a failed load changed the configuration");
  assert.throws(() => tracker.coordinate("left_hnd"), RangeError);
  const events = [];
  raiseLeft.forEach((packet, frame) => {
    if (frame === 40) {
      const bad = new tova.Packet(packet.bytes);
      bad.handCount = 3;
      throwsTova(() => tracker.update(bad), "Invalid frame metadata");
    }
    events.push(...tracker.update(packet).map((event) => [packet.timestampMs, event]));
  });
  assert.deepEqual(events, [[1760, { index: 0, id: "raise_left", action: "jump", timestampMs: 1760 }]]);
  tracker.dispose();
});

test("wrong arguments throw TypeError or RangeError before reaching the module", () => {
  const tracker = new tova.Tracker(CONFIG);
  const cases = [
    [() => new tova.Tracker(42), TypeError],
    [() => new tova.Tracker(null), TypeError],
    [() => new tova.Tracker('{"a": 1}\0'), RangeError],
    [() => new tova.Tracker(Buffer.from('{"a": 1}\0')), RangeError],
    [() => new tova.Tracker(new Int16Array(4)), TypeError],
    [() => tova.check(new DataView(new ArrayBuffer(4))), TypeError],
    [() => tracker.load(["{}"]), TypeError],
    [() => tracker.update("packet"), TypeError],
    [() => tracker.update(new Uint8Array(2095)), RangeError],
    [() => tracker.active("0"), TypeError],
    [() => tracker.active(-1), RangeError],
    [() => tracker.coordinate(1.5), TypeError],
    [() => tracker.coordinate(34), RangeError],
    [() => tracker.coordinate("left_hnd"), RangeError],
    [() => tracker.coordinate("toString"), RangeError],
    [() => tracker.coordinate("nose", "screen"), RangeError],
    [() => tracker.handCoordinate("middle", "wrist"), RangeError],
    [() => tracker.handCoordinate(0, 21), RangeError],
    [() => tracker.handCoordinate(0, {}), TypeError],
    [() => tracker.zones("0"), TypeError],
    [() => tracker.explain(-1), RangeError],
    [() => tracker.gridToImage("4", 3), TypeError],
    [() => tracker.imageToGrid(0.5, 0.5, true), TypeError],
    [() => new tova.Replay({}), TypeError],
    [() => new tova.Replay(tracker, { explain: "raise_left" }), TypeError],
    [() => new tova.Replay(tracker, { explain: INPUT_COUNT }), RangeError],
  ];
  for (const [call, type] of cases) assert.throws(call, type, call.toString());
  // The package's own messages, not the engine's about destructuring null.
  assert.throws(() => tracker.reset(null), { name: "TypeError", message: "reset takes {recalibrate} or nothing, not null" });
  assert.throws(() => tova.propose(CONFIG, raiseLeft, null),
    { name: "TypeError", message: "propose's options are {fromMs, toMs, id}, not null" });
  assert.equal(tracker.update(raiseLeft[0]).length, 0);
  tracker.dispose();
  tracker.dispose();
  assert.throws(() => tracker.update(raiseLeft[0]), { name: "TypeError", message: "the tracker is disposed" });
});

test("a replay refuses frames once its tracker is disposed or loads another configuration", () => {
  const tracker = new tova.Tracker(CONFIG);
  const replay = new tova.Replay(tracker);
  replay.feed(raiseLeft[0]);
  tracker.load(CONFIG);
  assert.throws(() => replay.feed(raiseLeft[1]),
    { name: "TypeError", message: "the tracker loaded another configuration: start a new Replay" });
  replay.dispose();
  replay.dispose();
  assert.throws(() => replay.end(), { name: "TypeError", message: "the replay is disposed" });
  const next = new tova.Replay(tracker);
  tracker.dispose();
  assert.throws(() => next.feed(raiseLeft[0]), { name: "TypeError", message: "the tracker is disposed" });
  next.dispose();
});

test("a configuration's UTF-8 bytes are read as its text", () => {
  const forms = [Buffer.from(CONFIG), new TextEncoder().encode(CONFIG).buffer, Buffer.from(`\ufeff${CONFIG}`)];
  const expected = new tova.Tracker(CONFIG);
  for (const form of forms) {
    const tracker = new tova.Tracker(form);
    assert.equal(tracker.export(), expected.export());
    tracker.load(form);
    const fired = raiseLeft.flatMap((packet) => tracker.update(packet).map((event) => event.id));
    assert.deepEqual(fired, ["raise_left"]);
    assert.equal(tova.check(form).ok, true);
    tracker.dispose();
  }
  expected.dispose();
});

test("names and numbers reach the same landmarks and spaces", () => {
  const tracker = new tova.Tracker(CONFIG);
  for (const packet of raiseLeft.slice(0, 40)) tracker.update(packet);
  assert.ok(tracker.coordinate("left_wrist"));
  assert.deepEqual(tracker.coordinate("left_hand", "world_y_up"), tracker.coordinate(15, 2));
  assert.deepEqual(tracker.coordinate("head"), tracker.coordinate(33, "image"));
  assert.equal(tova.BODY_LANDMARKS.right_shoulder, 12);
  assert.equal(tova.HAND_LANDMARK_NAMES.pinky_tip, 20);
  tracker.dispose();
});

test("the package's landmark names are the library's, and no others but the wrists' second names", async () => {
  const module = await createTovaModule({ wasmBinary: readFileSync(new URL("../dist/tova.wasm", import.meta.url)) });
  const named = (hand) => {
    const names = {};
    for (let index = 0, at; (at = module._tova_inspect_landmark_name(hand, index)) !== 0; ++index) {
      names[readText(module, at)] = index;
    }
    return names;
  };
  const body = named(0);
  assert.equal(Object.keys(body).length, tova.HEAD + 1);
  assert.deepEqual({ ...tova.BODY_LANDMARKS }, { ...body, left_hand: body.left_wrist, right_hand: body.right_wrist });
  assert.deepEqual({ ...tova.HAND_LANDMARK_NAMES }, named(1));
});

// Beside the library's own functions, the module exports the inspection
// library's (every function of include/tova_inspect.h) and the web
// player's (src/play/exports.hpp); tova-c never does.
const INSPECTION = [...readFileSync(join(ROOT, "include", "tova_inspect.h"), "utf8")
  .matchAll(/^TOVA_INSPECT_API\b[^(;]*\b(tova_inspect_\w+)\(/gm)].map((match) => match[1]);
const PLAYER = ["tova_play_create", "tova_play_destroy", "tova_play_end", "tova_play_frame", "tova_play_keys",
  "tova_play_limits", "tova_play_release"];

test("the module exports the library's functions, the inspection queries, the player's and no other tova_ function", async () => {
  const listed = readFileSync(join(ROOT, "tests", "data", "exports.txt"), "utf8").split("\n").filter(Boolean);
  const module = await createTovaModule({ wasmBinary: readFileSync(new URL("../dist/tova.wasm", import.meta.url)) });
  const exported = Object.keys(module).filter((key) => key.startsWith("_tova_")).map((key) => key.slice(1));
  assert.deepEqual(exported.sort(), [...listed, ...INSPECTION, ...PLAYER].sort());
  assert.ok(listed.every((name) => !name.startsWith("tova_inspect_") && !name.startsWith("tova_play_")),
    "tova-c lists an inspection or player function");
});

test("a module of another interface version or packet size is refused", () => {
  const fake = (abi, size) => ({ _tova_abi_version: () => abi, _tova_packet_size: () => size });
  assert.throws(() => trackerClass(fake(2, 2096)),
    { name: "TovaError", message: "the WebAssembly module has interface version 2; this package needs 1" });
  assert.throws(() => trackerClass(fake(1, 2100)),
    { name: "TovaError", message: "the WebAssembly module expects 2100-byte packets; this package writes 2096" });
});

test("update allocates no module memory", async () => {
  const module = await createTovaModule({ wasmBinary: readFileSync(new URL("../dist/tova.wasm", import.meta.url)) });
  let allocations = 0;
  const malloc = module._malloc;
  module._malloc = (size) => { ++allocations; return malloc(size); };
  const Tracker = trackerClass(module);
  const tracker = new Tracker(CONFIG);
  assert.ok(allocations > 0, "the counter sees no allocation at all");
  allocations = 0;
  let events = 0;
  for (const [, path] of EXAMPLES) {
    tracker.reset({ recalibrate: true });
    for (const packet of readPackets(path)) {
      events += tracker.update(packet).length;
      tracker.coordinate("left_wrist");
      tracker.handCoordinate("right", "index_tip");
    }
  }
  assert.ok(events > 0);
  assert.equal(allocations, 0);
  tracker.dispose();
});
