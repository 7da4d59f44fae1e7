// The web player under node: its timeline is the one `tova play --fast
// --output log --json` prints for the same recording, keys, holds, controls,
// stalls and refusals included; and it releases every key when asked to.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { CONFIG, EXAMPLES, ROOT, nativeProgram, needsNative, readPackets, run, temporaryRecording, tova } from "./support.mjs";

const folder = mkdtempSync(join(tmpdir(), "tova-js-play-"));

const configured = (change) => {
  const document = JSON.parse(CONFIG);
  const input = (id) => document.inputs.find((i) => i.id === id);
  change(document, input);
  return JSON.stringify(document, null, 2);
};

// Every mode, a shared key, text with non-ASCII characters and an empty list
// (the configuration of the tool's own golden timelines).
const KEYS = configured((document, input) => {
  Object.assign(input("raise_left"), { action_mode: "hold", keyboard: [{ text: "go" }, { keys: [17, 16, 65] }] });
  Object.assign(input("thumbs_up"), { action_mode: "repeat", repeat_interval_ms: 200, keyboard: [{ keys: [38] }] });
  input("right_only").keyboard = [{ keys: [18, 9] }, { text: "é ✓" }];
  input("swipe_left").keyboard = [{ keys: [37] }];
  Object.assign(input("open_arms"), { action_mode: "hold", keyboard: [{ keys: [32] }] });
  Object.assign(input("touch_shoulder"), { action_mode: "repeat", repeat_interval_ms: 100, keyboard: [{ keys: [32] }] });
  input("point").keyboard = [];
});

const CONTROLS = configured((document, input) => {
  input("raise_left").action_mode = "hold";
  document.controls = { restart: { gesture: "fist", hand: "left" }, recalibrate: { gesture: "ok", hand: "left" },
    validation_ms: 250 };
});

/** The tool's timeline as objects, its closing "end" line included. */
function toolTimeline(configText, recording) {
  const config = join(folder, "config.json");
  writeFileSync(config, configText);
  const out = run(nativeProgram("TOVA_TOOL"), ["play", config, recording, "--fast", "--output", "log", "--json"]);
  return out.trim().split("\n").map((line) => JSON.parse(line));
}

/** The player's timeline for `packets`, closed as the tool closes a finished stream. */
function playerTimeline(configText, packets) {
  const tracker = new tova.Tracker(configText);
  const player = new tova.Player(tracker, { target: null });
  const timeline = packets.flatMap((packet) => player.update(packet));
  timeline.push(...player.releaseAll("end of stream"), player.end());
  player.dispose();
  tracker.dispose();
  return timeline;
}

test("the timeline of every example equals tova play's", needsNative("TOVA_TOOL"), () => {
  for (const [name, path] of EXAMPLES) {
    for (const [label, config] of [["bundled", CONFIG], ["keys", KEYS]]) {
      assert.deepEqual(playerTimeline(config, readPackets(path)), toolTimeline(config, path), `${name}, ${label}`);
    }
  }
});

test("controls, a stall in the recording and a refused packet give tova play's timeline", needsNative("TOVA_TOOL"), () => {
  const scene = join(folder, "controls.frames");
  execFileSync(nativeProgram("TOVA_TOOL"), ["synth", join(ROOT, "tools/tests/play/controls.scene.json"), "-o", scene, "-q"]);
  const controls = toolTimeline(CONTROLS, scene);
  assert.deepEqual(playerTimeline(CONTROLS, readPackets(scene)), controls);
  assert.ok(controls.some((entry) => entry.kind === "control" && entry.control === "recalibrate"));

  // raise_left holds ctrl+shift+a from 1760 to 2680 ms: a gap of 800 ms
  // inside the hold, then a packet with a broken header.
  const packets = readPackets(EXAMPLES.find(([name]) => name === "raise_left")[1]);
  const gapAt = packets.findIndex((p) => p.timestampMs > 2000);
  for (const packet of packets.slice(gapAt)) packet.timestampMs += 800;
  packets[gapAt + 10].aspect = Number.NaN;
  const faults = toolTimeline(KEYS, temporaryRecording(packets));
  assert.deepEqual(playerTimeline(KEYS, packets), faults);
  assert.deepEqual(faults.filter((e) => e.kind === "release").map((e) => e.reason), ["stall"]);
  assert.ok(faults.some((e) => e.kind === "refused"));
});

test("keys go up on releaseAll, a reloaded configuration and dispose", () => {
  const packets = readPackets(EXAMPLES.find(([name]) => name === "raise_left")[1]);
  const holding = packets.findIndex((p) => p.timestampMs === 2000); // ctrl+shift+a held since 1760 ms
  const up = (entries) => entries.filter((e) => e.kind === "up").map((e) => e.name);
  const start = () => {
    const tracker = new tova.Tracker(KEYS);
    const seen = [];
    const player = new tova.Player(tracker, { target: null, onTimeline: (entries) => seen.push(...entries) });
    for (const packet of packets.slice(0, holding)) player.update(packet);
    assert.deepEqual(player.keysDown.sort((a, b) => a - b), [16, 17, 65]);
    return { tracker, player, seen };
  };
  const last = packets[holding - 1].timestampMs;

  let { tracker, player, seen } = start();
  const released = player.releaseAll("paused");
  assert.deepEqual(released[0], { t_ms: last, kind: "release", reason: "paused" });
  assert.deepEqual(up(released), ["a", "shift", "ctrl"]);
  assert.deepEqual(seen.slice(-4), released);
  assert.deepEqual(player.releaseAll(), []);
  player.dispose();
  tracker.dispose();

  ({ tracker, player, seen } = start());
  tracker.load(CONFIG);
  const reloaded = player.update(packets[holding]);
  assert.deepEqual(reloaded[0], { t_ms: last, kind: "release", reason: "configuration reloaded" });
  assert.deepEqual(player.keysDown, []);
  player.dispose();
  tracker.dispose();

  ({ tracker, player, seen } = start());
  player.dispose();
  assert.deepEqual(seen.at(-4), { t_ms: last, kind: "release", reason: "disposed" });
  assert.deepEqual(up(seen.slice(-3)), ["a", "shift", "ctrl"]);
  player.dispose();
  assert.equal(player.disposed, true);
  assert.throws(() => player.update(packets[0]), TypeError);
  assert.throws(() => new tova.Player({}), TypeError);
  assert.throws(() => new tova.Player(tracker, { stallMs: 0 }), RangeError);
  tracker.dispose();
});

test("the key table and the continuity limit come from the library", () => {
  const space = tova.keys.find((key) => key.code === 0x20);
  assert.deepEqual(space, { code: 32, name: "space", key: " ", domCode: "Space" });
  assert.deepEqual(tova.keys.find((key) => key.code === 0x41), { code: 65, name: "a", key: "a", domCode: "KeyA" });
  assert.ok(Number.isSafeInteger(tova.limits.continuityMs) && tova.limits.continuityMs > 0);
});
