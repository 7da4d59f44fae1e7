// Frame packets and recordings.
//
// A frame packet is the 2096-byte little-endian record a tracker reads once
// per video frame:
//   offset    0  int64   timestamp_ms  (0 or more, growing)
//   offset    8  uint64  sequence      (growing)
//   offset   16  float   aspect        (image width / height)
//   offset   20  uint32  hand_count    (0 to 2)
//   offset   24  uint32  world_hands   (bit i: hand i has world coordinates)
//   offset   28          33 body landmarks of 8 floats:
//                        x, y, z, visibility, world x, y, z, world flag (1.0)
//   offset 1084          2 hands x 21 landmarks of 6 floats: x, y, z, world x, y, z
//   offset 2092          4 unused bytes
// A recording is whole packets back to back and nothing else.
import { HAND_LANDMARKS, POSE_LANDMARKS, bodyIndex, describe } from "./names.js";

export const PACKET_SIZE = 2096;
const POSE_OFFSET = 28;
const POSE_STRIDE = 32;
const HANDS_OFFSET = 1084;
const HAND_POINT_STRIDE = 24;
const HAND_STRIDE = HAND_LANDMARKS * HAND_POINT_STRIDE;
const MAX_HANDS = 2;

// The bytes of a packet given as a Packet, Uint8Array, ArrayBuffer or other
// typed array / DataView; `length` is checked by the caller.
export function packetBytes(value) {
  if (value instanceof Packet) return value.bytes;
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  throw new TypeError(`a packet is a Packet or ${PACKET_SIZE} bytes, not ${describe(value)}`);
}

function number(value, what) {
  if (typeof value !== "number") throw new TypeError(`${what} must be a number, not ${describe(value)}`);
  return value;
}

// An integer header field as a BigInt; `signed` selects int64 or uint64.
function integer64(value, signed, what) {
  let result;
  if (typeof value === "bigint") result = value;
  else if (typeof value === "number" && Number.isInteger(value)) result = BigInt(value);
  else throw new TypeError(`${what} must be an integer or a BigInt, not ${describe(value)}`);
  if ((signed ? BigInt.asIntN(64, result) : BigInt.asUintN(64, result)) !== result) {
    throw new RangeError(`${what} ${value} does not fit in ${signed ? "int64" : "uint64"}`);
  }
  return result;
}

function uint32(value, what) {
  if (typeof value !== "number" || !Number.isInteger(value)) {
    throw new TypeError(`${what} must be an integer, not ${describe(value)}`);
  }
  if (value < 0 || value > 0xffffffff) throw new RangeError(`${what} ${value} does not fit in uint32`);
  return value;
}

// A landmark given as {x, y, z?, visibility?} or [x, y, z?, visibility?].
function point(value, what) {
  if (Array.isArray(value)) {
    const [x, y, z = 0, visibility = 1] = value;
    return { x, y, z, visibility };
  }
  if (value === null || typeof value !== "object") {
    throw new TypeError(`${what} must be {x, y, z, visibility} or an array, not ${describe(value)}`);
  }
  return { x: value.x, y: value.y, z: value.z ?? 0, visibility: value.visibility ?? 1 };
}

/**
 * One mutable 2096-byte frame packet over a DataView. Build it field by
 * field or with Packet.fromDetector; `bytes` is its wire form.
 */
export class Packet {
  static SIZE = PACKET_SIZE;

  /** A copy of `bytes` (2096 bytes), or an empty packet: no landmarks, no hands. */
  constructor(bytes = undefined) {
    this.bytes = new Uint8Array(PACKET_SIZE);
    this.view = new DataView(this.bytes.buffer);
    if (bytes === undefined) {
      this.aspect = 1;
      return;
    }
    const source = packetBytes(bytes);
    if (source.length !== PACKET_SIZE) throw new RangeError(`a packet is ${PACKET_SIZE} bytes, not ${source.length}`);
    this.bytes.set(source);
  }

  /** Frame time in ms. Numbers beyond 2^53 lose precision: use timestampBig. */
  get timestampMs() { return Number(this.view.getBigInt64(0, true)); }
  set timestampMs(value) { this.view.setBigInt64(0, integer64(value, true, "timestampMs"), true); }
  get timestampBig() { return this.view.getBigInt64(0, true); }
  get sequence() { return Number(this.view.getBigUint64(8, true)); }
  set sequence(value) { this.view.setBigUint64(8, integer64(value, false, "sequence"), true); }
  get sequenceBig() { return this.view.getBigUint64(8, true); }
  get aspect() { return this.view.getFloat32(16, true); }
  set aspect(value) { this.view.setFloat32(16, number(value, "aspect"), true); }
  get handCount() { return this.view.getUint32(20, true); }
  set handCount(value) { this.view.setUint32(20, uint32(value, "handCount"), true); }
  get worldHands() { return this.view.getUint32(24, true); }
  set worldHands(value) { this.view.setUint32(24, uint32(value, "worldHands"), true); }

  /**
   * Sets body landmark `landmark` (0..32 or its name) from {x, y, z?,
   * visibility?} (z 0 and visibility 1 by default), keeping its world
   * coordinates; null marks it absent (all eight floats zero).
   */
  setPose(landmark, value) {
    const offset = POSE_OFFSET + POSE_STRIDE * poseIndex(landmark);
    if (value === null) {
      this.bytes.fill(0, offset, offset + POSE_STRIDE);
      return this;
    }
    const p = point(value, `landmark ${landmark}`);
    [p.x, p.y, p.z, p.visibility].forEach((v, i) => this.view.setFloat32(offset + 4 * i, number(v, "a coordinate"), true));
    return this;
  }

  /** Sets and flags the world coordinates {x, y, z} of a body landmark; null clears them. */
  setPoseWorld(landmark, value) {
    const offset = POSE_OFFSET + POSE_STRIDE * poseIndex(landmark) + 16;
    const p = value === null ? { x: 0, y: 0, z: 0 } : point(value, `world landmark ${landmark}`);
    [p.x, p.y, p.z, value === null ? 0 : 1].forEach((v, i) =>
      this.view.setFloat32(offset + 4 * i, number(v, "a coordinate"), true));
    return this;
  }

  /** The eight floats of a body landmark. */
  pose(landmark) {
    const offset = POSE_OFFSET + POSE_STRIDE * poseIndex(landmark);
    const f = (i) => this.view.getFloat32(offset + 4 * i, true);
    return { x: f(0), y: f(1), z: f(2), visibility: f(3), worldX: f(4), worldY: f(5), worldZ: f(6), worldFlag: f(7) };
  }

  /**
   * Stores packet hand `hand` (0 or 1): 21 landmarks {x, y, z?} and
   * optionally their 21 world {x, y, z}. handCount grows to include it and
   * its world bit follows `world`.
   */
  setHand(hand, landmarks, world = undefined) {
    if (hand !== 0 && hand !== 1) throw new RangeError(`hand must be 0 or 1, not ${hand}`);
    const image = handPoints(landmarks, "hand");
    const worlds = world === undefined || world === null ? null : handPoints(world, "hand world");
    const base = HANDS_OFFSET + HAND_STRIDE * hand;
    for (let j = 0; j < HAND_LANDMARKS; ++j) {
      const w = worlds ? worlds[j] : { x: 0, y: 0, z: 0 };
      [image[j].x, image[j].y, image[j].z, w.x, w.y, w.z].forEach((v, i) =>
        this.view.setFloat32(base + HAND_POINT_STRIDE * j + 4 * i, number(v, "a coordinate"), true));
    }
    this.handCount = Math.max(this.handCount, hand + 1);
    const bit = 1 << hand;
    this.worldHands = worlds ? this.worldHands | bit : this.worldHands & ~bit;
    return this;
  }

  /** The six floats of landmark 0..20 of packet hand 0 or 1. */
  hand(hand, landmark) {
    if ((hand !== 0 && hand !== 1) || !Number.isInteger(landmark) || landmark < 0 || landmark >= HAND_LANDMARKS) {
      throw new RangeError(`no hand landmark (${hand}, ${landmark})`);
    }
    const offset = HANDS_OFFSET + HAND_STRIDE * hand + HAND_POINT_STRIDE * landmark;
    const f = (i) => this.view.getFloat32(offset + 4 * i, true);
    return { x: f(0), y: f(1), z: f(2), worldX: f(3), worldY: f(4), worldZ: f(5) };
  }

  /**
   * A packet from a pose and hand detector's result: `pose` and `poseWorld`
   * are up to 33 landmarks in detector order ({x, y, z, visibility}, null or
   * missing for absent ones); `leftHand` and `rightHand` 21 landmarks each
   * or null when not found, with optional `leftHandWorld` and
   * `rightHandWorld`. Present hands fill the packet's hand slots in that
   * order; the tracker assigns sides itself.
   */
  static fromDetector({ timestampMs, sequence, aspect = 1, pose = null, poseWorld = null, leftHand = null,
    rightHand = null, leftHandWorld = null, rightHandWorld = null } = {}) {
    const packet = new Packet();
    packet.timestampMs = timestampMs;
    packet.sequence = sequence;
    packet.aspect = aspect;
    for (const [list, set, what] of [[pose, "setPose", "pose"], [poseWorld, "setPoseWorld", "poseWorld"]]) {
      if (list === null || list === undefined) continue;
      if (!Array.isArray(list)) throw new TypeError(`${what} must be an array, not ${describe(list)}`);
      if (list.length > POSE_LANDMARKS) {
        throw new RangeError(`${what} has ${list.length} landmarks; a packet holds ${POSE_LANDMARKS}`);
      }
      list.forEach((value, index) => { if (value !== null && value !== undefined) packet[set](index, value); });
    }
    let slot = 0;
    for (const [landmarks, world] of [[leftHand, leftHandWorld], [rightHand, rightHandWorld]]) {
      if (landmarks === null || landmarks === undefined) continue;
      packet.setHand(slot++, landmarks, world);
    }
    return packet;
  }
}

function poseIndex(landmark) {
  const index = bodyIndex(landmark);
  if (index >= POSE_LANDMARKS) throw new RangeError("the head is derived by the tracker and has no place in a packet");
  return index;
}

function handPoints(list, what) {
  if (!Array.isArray(list)) throw new TypeError(`${what} must be an array of ${HAND_LANDMARKS} landmarks, not ${describe(list)}`);
  if (list.length !== HAND_LANDMARKS) throw new RangeError(`a hand has ${HAND_LANDMARKS} landmarks, not ${list.length}`);
  return list.map((value, j) => point(value, `${what} landmark ${j}`));
}

/** The packets of a recording (whole 2096-byte packets back to back). */
export function readRecording(bytes) {
  const data = packetBytes(bytes);
  const extra = data.length % PACKET_SIZE;
  if (extra !== 0) {
    throw new RangeError(`a recording is whole ${PACKET_SIZE}-byte packets; this one ends with ${extra} bytes of a cut-off packet`);
  }
  const packets = [];
  for (let offset = 0; offset < data.length; offset += PACKET_SIZE) {
    packets.push(new Packet(data.subarray(offset, offset + PACKET_SIZE)));
  }
  return packets;
}

/** The recording of `packets` (Packets or 2096-byte buffers) as one Uint8Array. */
export function recordingBytes(packets) {
  const list = Array.from(packets, (packet) => {
    const bytes = packetBytes(packet);
    if (bytes.length !== PACKET_SIZE) throw new RangeError(`a packet is ${PACKET_SIZE} bytes, not ${bytes.length}`);
    return bytes;
  });
  const out = new Uint8Array(PACKET_SIZE * list.length);
  list.forEach((bytes, i) => out.set(bytes, PACKET_SIZE * i));
  return out;
}
