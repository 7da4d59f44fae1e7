// Packets built in JavaScript reach the library as laid out, detector
// results map onto them, and recordings read and write the tool's format.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { EXAMPLES, tova } from "./support.mjs";

const f32 = (value) => Math.fround(value);

// A still person: shoulders at x 0.4 and 0.6, wrists low, a hand by each.
function detectorResult(t, sequence) {
  const pose = Array.from({ length: 33 }, () => null);
  pose[0] = { x: 0.5, y: 0.42, z: -0.3, visibility: 0.99 };
  pose[11] = { x: 0.6, y: 0.5, z: -0.1, visibility: 0.98 };
  pose[12] = { x: 0.4, y: 0.5, z: -0.1, visibility: 0.97 };
  pose[15] = { x: 0.62, y: 0.8, z: -0.2, visibility: 0.9 };
  pose[16] = { x: 0.38, y: 0.8, z: -0.2, visibility: 0.9 };
  const poseWorld = pose.map((p) => p && { x: (p.x - 0.5) * 2, y: (p.y - 0.5) * 2, z: 0.1 });
  const hand = (x) => Array.from({ length: 21 }, (_, j) => ({ x: x + 0.003 * j, y: 0.82 + 0.002 * j, z: -0.001 * j }));
  return { timestampMs: t, sequence, aspect: 4 / 3, pose, poseWorld, leftHand: null, rightHand: hand(0.38),
    rightHandWorld: hand(0).map((p) => ({ x: p.x, y: p.y, z: 0.05 })) };
}

test("fromDetector lays a detector result out as the library reads it", () => {
  const result = detectorResult(1234, 7);
  const packet = tova.Packet.fromDetector(result);
  const view = new DataView(packet.bytes.buffer);
  assert.equal(view.getBigInt64(0, true), 1234n);
  assert.equal(view.getBigUint64(8, true), 7n);
  assert.equal(view.getFloat32(16, true), f32(4 / 3));
  assert.equal(view.getUint32(20, true), 1, "one hand present");
  assert.equal(view.getUint32(24, true), 1, "its world bit");
  assert.equal(view.getFloat32(28 + 32 * 15 + 4, true), f32(0.8), "left wrist y");
  assert.equal(view.getFloat32(28 + 32 * 15 + 28, true), 1, "left wrist world flag");
  assert.equal(view.getFloat32(28 + 32 * 13 + 12, true), 0, "absent elbow");
  assert.equal(view.getFloat32(1084 + 24 * 20, true), f32(0.38 + 0.06), "hand slot 0, landmark 20, x");

  // Through the library: what goes in comes back out, in every space.
  const tracker = new tova.Tracker(readFileSync(new URL("../../../examples/gestures.json", import.meta.url), "utf8"));
  tracker.update(packet);
  const wrist = result.pose[15];
  assert.deepEqual(tracker.coordinate("left_wrist"), { x: f32(wrist.x), y: f32(wrist.y), z: f32(wrist.z), visibility: f32(wrist.visibility) });
  assert.deepEqual(tracker.coordinate("left_wrist", "world"), { x: f32(0.24), y: f32(0.6), z: f32(0.1), visibility: f32(0.9) });
  assert.equal(tracker.coordinate("left_wrist", "world_y_up").y, -f32(0.6));
  const tip = tracker.handCoordinate("right", "pinky_tip");
  assert.deepEqual(tip, { x: f32(0.38 + 0.06), y: f32(0.82 + 0.04), z: f32(-0.02), visibility: 1 });
  assert.equal(tracker.handCoordinate("left", "wrist"), null);
  tracker.dispose();
});

test("header fields refuse values that do not fit", () => {
  const packet = new tova.Packet();
  assert.equal(packet.aspect, 1);
  packet.timestampMs = -1;
  packet.sequence = 2n ** 64n - 1n;
  assert.equal(packet.timestampBig, -1n);
  assert.equal(packet.sequenceBig, 2n ** 64n - 1n);
  assert.throws(() => { packet.timestampMs = 2n ** 63n; }, RangeError);
  assert.throws(() => { packet.sequence = -1; }, RangeError);
  assert.throws(() => { packet.timestampMs = 1.5; }, TypeError);
  assert.throws(() => { packet.handCount = 2 ** 32; }, RangeError);
  assert.throws(() => packet.setPose("head", { x: 0, y: 0 }), RangeError);
  assert.throws(() => packet.setPose("nose", { x: "0.5", y: 0 }), TypeError);
  assert.throws(() => packet.setHand(0, []), RangeError);
  assert.throws(() => tova.Packet.fromDetector({ timestampMs: 0, sequence: 0, pose: Array(34).fill(null) }), RangeError);
  assert.throws(() => new tova.Packet(new Uint8Array(10)), RangeError);
});

test("recordings read and write the tool's format", () => {
  const bytes = readFileSync(EXAMPLES[0][1]);
  const packets = tova.readRecording(bytes);
  assert.equal(packets.length, bytes.length / tova.PACKET_SIZE);
  assert.deepEqual(Buffer.from(tova.recordingBytes(packets)), bytes);
  packets[1].bytes[100] ^= 1;
  assert.notEqual(tova.readRecording(bytes)[1].bytes[100], packets[1].bytes[100], "packets share the source bytes");
  assert.equal(tova.readRecording(new Uint8Array(0)).length, 0);
  assert.throws(() => tova.readRecording(bytes.subarray(0, 2096 + 10)),
    { name: "RangeError", message: "a recording is whole 2096-byte packets; this one ends with 10 bytes of a cut-off packet" });
  assert.throws(() => tova.recordingBytes([new Uint8Array(5)]), RangeError);
});
