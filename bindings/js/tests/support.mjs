// Shared by the package's tests: the loaded package, the project's example
// recordings, the native programs the results are compared with (paths in
// TOVA_TOOL and TOVA_QUERY_DUMP, set by CTest), and the query dump the
// native helper native/query_dump.c prints too.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { loadTova } from "../node.js";

export const tova = await loadTova();
export const ROOT = fileURLToPath(new URL("../../../", import.meta.url));
export const CONFIG_PATH = join(ROOT, "examples", "gestures.json");
export const CONFIG = readFileSync(CONFIG_PATH, "utf8");
export const INPUT_COUNT = JSON.parse(CONFIG).inputs.length;

/** Every examples/NAME/recording.frames as [name, path]. */
export const EXAMPLES = readdirSync(join(ROOT, "examples"), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => [entry.name, join(ROOT, "examples", entry.name, "recording.frames")]);

export const readPackets = (path) => tova.readRecording(readFileSync(path));

/** The native program named by environment variable `name`, or undefined. */
export const nativeProgram = (name) => process.env[name] || undefined;
export const needsNative = (name) =>
  nativeProgram(name) ? {} : { skip: `${name} is not set (CTest sets it to the native build's program)` };

export const run = (program, args) => execFileSync(program, args, { encoding: "utf8", maxBuffer: 1 << 28 });

/** Writes `packets` to a fresh temporary recording and returns its path. */
export function temporaryRecording(packets) {
  const path = join(mkdtempSync(join(tmpdir(), "tova-js-")), "stream.frames");
  writeFileSync(path, tova.recordingBytes(packets));
  return path;
}

const bits = new DataView(new ArrayBuffer(4));
function coordinateText(value) {
  if (value === null) return " -";
  return " " + [value.x, value.y, value.z, value.visibility].map((v) => {
    if (Number.isNaN(v)) return "nan";
    bits.setFloat32(0, v, true);
    return bits.getUint32(0, true).toString(16).padStart(8, "0");
  }).join(",");
}

/**
 * The result of every query after every frame, line for line as
 * native/query_dump.c prints it through the C interface.
 */
export function queryDump(configText, packets, inputs) {
  const tracker = new tova.Tracker(configText);
  const lines = [];
  packets.forEach((packet, frame) => {
    let update;
    let events = [];
    try {
      events = tracker.update(packet);
      update = `${events.length}`;
    } catch (error) {
      if (!(error instanceof tova.TovaError)) throw error;
      update = `-1 error ${error.message}`;
    }
    lines.push(`frame ${frame} update ${update}`);
    lines.push(`events ${events.length}` + events.map((e) => ` ${e.id} ${e.action}`).join(""));
    let active = "active ";
    for (let i = 0; i <= inputs; ++i) active += tracker.active(i) ? "1" : "0";
    lines.push(active);
    let body = "body";
    for (let landmark = 0; landmark <= tova.HEAD; ++landmark) {
      for (let space = 0; space < 3; ++space) body += coordinateText(tracker.coordinate(landmark, space));
    }
    lines.push(body);
    let hand = "hand";
    for (let side = 0; side < 2; ++side) {
      for (let landmark = 0; landmark < 21; ++landmark) {
        for (let space = 0; space < 3; ++space) hand += coordinateText(tracker.handCoordinate(side, landmark, space));
      }
    }
    lines.push(hand);
  });
  tracker.dispose();
  return lines;
}

/**
 * A stream that tries the edges of the input: one example's packets with
 * NaN and off-image landmarks, hands that come, go and carry NaN, world
 * coordinates, bad headers and frames out of order.
 */
export function hostileStream() {
  const packets = readPackets(join(ROOT, "examples", "thumbs_up", "recording.frames"));
  const edit = (frame, change) => change(packets[frame]);
  const hand = (x, y) => Array.from({ length: 21 }, (_, j) => ({ x: x + 0.01 * (j % 5), y: y - 0.012 * Math.floor(j / 4), z: -0.01 * j }));
  edit(3, (p) => p.setPose("left_shoulder", { x: NaN, y: 0.5 }));
  edit(8, (p) => { p.aspect = NaN; });
  edit(12, (p) => p.setPose("right_shoulder", { x: 0.4, y: 0.5, visibility: 0.05 }));
  for (let f = 40; f < 52; ++f) {
    edit(f, (p) => p.setHand(0, hand(0.6, 0.4), hand(0.1, -0.2)).setHand(1, hand(0.35, 0.42)));
  }
  edit(44, (p) => { p.handCount = 0; });
  edit(45, (p) => p.setHand(0, hand(NaN, 0.4)));
  edit(46, (p) => p.setPose("left_wrist", { x: 1.3, y: 2.5, visibility: 0.2 }));
  edit(47, (p) => p.setPose("left_elbow", { x: -0.4, y: -0.3 }).setPose("nose", null));
  edit(48, (p) => p.setPoseWorld("left_shoulder", { x: 0.2, y: -0.5, z: Infinity }).setPoseWorld("right_shoulder", { x: -0.2, y: -0.5, z: 0 }));
  edit(49, (p) => p.setPose("left_ear", { x: 0.55, y: 0.2 }).setPose("right_ear", { x: 0.45, y: 0.2 }));
  edit(55, (p) => { p.handCount = 3; });
  edit(58, (p) => { p.timestampMs = -5; });
  edit(60, (p) => { p.timestampMs = packets[59].timestampMs; p.sequence = packets[59].sequence; });
  edit(62, (p) => { p.aspect = 0; });
  edit(63, (p) => { p.worldHands = 4; });
  edit(64, (p) => { p.sequence = 0; });
  return packets;
}
