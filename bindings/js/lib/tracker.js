// The tracker over a loaded WebAssembly module, and loadTova's checks. Every
// call goes to the module's tova_ functions (tova_inspect_ ones for what the
// inspection library reads); each tracker owns one block of module memory,
// allocated when it is made, that holds the packet of update() and the four
// floats of a coordinate or grid query, so a frame allocates nothing in the
// module.
import { PACKET_SIZE, packetBytes } from "./packet.js";
import { bodyIndex, describe, handIndex, sideIndex, spaceIndex } from "./names.js";
import { TovaError, configurationBytes, configurationRoom, exactTime, failure, outOfMemory, readAnswer, readText,
  withBuffers } from "./module.js";

/** The interface version and packet size this package is written for. */
export const ABI_VERSION = 1;
export { PACKET_SIZE, TovaError };

const BLOCK_SIZE = PACKET_SIZE + 16; // packet, then x, y, z, visibility

// An input's position in "inputs", checked before it reaches the module.
function inputIndex(index) {
  if (typeof index !== "number" || !Number.isInteger(index)) {
    throw new TypeError(`an input index is an integer, not ${describe(index)}`);
  }
  if (index < 0) throw new RangeError(`input index ${index} is negative`);
  return Math.min(index, 0xffffffff);
}

// The `calibrated` flag of a grid query's options.
function gridFlag(options) {
  if (options === null || typeof options !== "object") {
    throw new TypeError(`grid queries take {calibrated} or nothing, not ${describe(options)}`);
  }
  return options.calibrated === false ? 0 : 1;
}

function gridNumber(value, what) {
  if (typeof value !== "number") throw new TypeError(`${what} is a number, not ${describe(value)}`);
  return value;
}

/**
 * The lines of a text the inspection library wrote (each ending in "\n"),
 * without their line breaks; a null pointer is its out-of-memory answer.
 */
export function readLines(module, pointer) {
  if (pointer === 0) throw outOfMemory();
  const text = readText(module, pointer);
  return text === "" ? [] : text.replace(/\n$/, "").split("\n");
}

/**
 * What the package's web player and replay read of a tracker (lib/play.js,
 * lib/replay.js): its handle, the packet of the latest update in module
 * memory, how many configurations it has loaded, and the copying of a packet
 * in and of the events out. Not part of the package's API.
 */
export const trackerInternals = new WeakMap();

// Trackers dropped without dispose() give their module memory back.
const finalizer = new FinalizationRegistry(({ module, handle, block }) => {
  module._tova_destroy(handle);
  module._free(block);
});

/**
 * A gesture tracker over one configuration. Made by `tova.Tracker` of a
 * loaded module; call dispose() when done (a forgotten tracker is freed when
 * it is garbage-collected).
 */
export class Tracker {
  #module;
  #handle = 0;
  #block = 0;
  #size = 0; // bytes of the configuration's text, for the room its export needs
  #generation = 0; // configurations loaded after the first
  #token = {};

  constructor(module, config) {
    const bytes = configurationBytes(config);
    this.#module = module;
    const handle = withBuffers(module, [bytes], configurationRoom(bytes.length),
      (pointer) => module._tova_create(pointer));
    if (handle === 0) throw failure(module);
    const block = module._malloc(BLOCK_SIZE);
    if (block === 0) {
      module._tova_destroy(handle);
      throw outOfMemory();
    }
    this.#handle = handle;
    this.#block = block;
    this.#size = bytes.length;
    finalizer.register(this, { module, handle, block }, this.#token);
    trackerInternals.set(this, { handle: () => this.#live(), packet: () => this.#block,
      generation: () => this.#generation, put: (packet) => this.#put(packet),
      events: (count) => this.#events(count) });
  }

  #live() {
    if (this.#handle === 0) throw new TypeError("the tracker is disposed");
    return this.#handle;
  }

  /** Destroys the tracker; later calls throw TypeError. Repeating it does nothing. */
  dispose() {
    if (this.#handle === 0) return;
    finalizer.unregister(this.#token);
    this.#module._tova_destroy(this.#handle);
    this.#module._free(this.#block);
    this.#handle = 0;
    this.#block = 0;
  }

  get disposed() {
    return this.#handle === 0;
  }

  /**
   * Replaces the configuration. On failure nothing changes; on success
   * calibration, matching state and the latest frame start afresh.
   */
  load(config) {
    const handle = this.#live();
    const bytes = configurationBytes(config);
    const module = this.#module;
    if (withBuffers(module, [bytes], configurationRoom(bytes.length), (pointer) => module._tova_load(handle, pointer))) {
      throw failure(module);
    }
    this.#size = bytes.length;
    this.#generation += 1;
  }

  /** The current configuration as canonical JSON text. */
  export() {
    const handle = this.#live();
    const module = this.#module;
    return withBuffers(module, [], configurationRoom(this.#size), () => {
      const needed = module._tova_export(handle, 0, 0n);
      if (needed === 0n) throw failure(module);
      const pointer = module._malloc(Number(needed));
      if (pointer === 0) throw outOfMemory();
      try {
        if (module._tova_export(handle, pointer, needed) !== needed) throw failure(module);
        return readText(module, pointer);
      } finally {
        module._free(pointer);
      }
    });
  }

  /**
   * Hands one frame (a Packet or 2096 bytes) to the tracker and returns the
   * inputs it fired as [{index, id, action, timestampMs}], index being the
   * input's position in the configuration's "inputs" and timestampMs the
   * frame's time (a BigInt beyond Number.MAX_SAFE_INTEGER). A bad header throws
   * TovaError("Invalid frame metadata") after the tracker has reset its
   * matching state.
   */
  update(packet) {
    const handle = this.#live();
    this.#put(packet);
    const count = this.#module._tova_update(handle, this.#block);
    if (count < 0) throw failure(this.#module);
    return this.#events(count);
  }

  // Copies `packet` into the tracker's block; returns the block.
  #put(packet) {
    this.#live();
    const bytes = packetBytes(packet);
    if (bytes.length !== PACKET_SIZE) throw new RangeError(`a packet is ${PACKET_SIZE} bytes, not ${bytes.length}`);
    this.#module.HEAPU8.set(bytes, this.#block);
    return this.#block;
  }

  // The `count` events of the update of the packet in the block.
  #events(count) {
    const handle = this.#live();
    const module = this.#module;
    const events = [];
    if (count <= 0) return events;
    const timestampMs = exactTime(new DataView(module.HEAPU8.buffer, this.#block, 8).getBigInt64(0, true));
    for (let e = 0; e < count; ++e) {
      events.push({ index: module._tova_inspect_event_input(handle, e), id: readText(module, module._tova_event_id(handle, e)),
        action: readText(module, module._tova_event_action(handle, e)), timestampMs });
    }
    return events;
  }

  /**
   * Forgets the gesture in progress and the latest frame; with
   * {recalibrate: true} also the calibration and the frame order.
   */
  reset(options = {}) {
    if (options === null || typeof options !== "object") {
      throw new TypeError(`reset takes {recalibrate} or nothing, not ${describe(options)}`);
    }
    this.#module._tova_reset(this.#live(), options.recalibrate ? 1 : 0);
  }

  /** Whether the gesture of input `index` (its position in "inputs") fired and is still held. */
  active(index) {
    const handle = this.#live();
    return this.#module._tova_active(handle, inputIndex(index)) === 1;
  }

  /** The ids of the configuration's inputs, in the order of its "inputs". */
  inputIds() {
    const handle = this.#live();
    const module = this.#module;
    const ids = [];
    const count = module._tova_inspect_input_count(handle);
    for (let i = 0; i < count; ++i) ids.push(readText(module, module._tova_inspect_input_id(handle, i)));
    return ids;
  }

  /**
   * Body landmark 0..33 (or its name, e.g. "left_wrist" or "head") of the
   * latest frame in `space` ("image", "world", "world_y_up" or 0..2), as
   * {x, y, z, visibility}, or null when the frame has no usable value.
   */
  coordinate(landmark, space = "image") {
    const handle = this.#live();
    const found = this.#module._tova_coordinate(handle, bodyIndex(landmark), spaceIndex(space), this.#block + PACKET_SIZE);
    return found ? this.#coordinate() : null;
  }

  /**
   * Hand landmark 0..20 (or its name, e.g. "index_tip") of the hand on
   * `side` ("left"/0 or "right"/1), as {x, y, z, visibility: 1}, or null.
   */
  handCoordinate(side, landmark, space = "image") {
    const handle = this.#live();
    const found = this.#module._tova_hand_coordinate(
      handle, sideIndex(side), handIndex(landmark), spaceIndex(space), this.#block + PACKET_SIZE);
    return found ? this.#coordinate() : null;
  }

  /**
   * Whether calibration has completed and, after the latest frame, why it
   * has not or why that frame was not tracked: {calibrated, reason, text,
   * ...the reason's numbers, advice, progress, untracked} (see
   * docs/javascript.md): `advice` is what the person can do, `progress` how
   * far a still stance is collected (0..1), null when none is being
   * collected, `untracked` the explain line of a frame not tracked after
   * calibration ("" otherwise).
   */
  status() {
    const handle = this.#live();
    const module = this.#module;
    const status = this.#inspect(() => module._tova_inspect_status(handle));
    const progress = module._tova_inspect_status_progress(handle);
    return { ...status, advice: this.#text(() => module._tova_inspect_status_advice(handle)),
      progress: progress < 0 ? null : progress,
      untracked: this.#text(() => module._tova_inspect_status_untracked(handle)) };
  }

  /**
   * The body frames after the latest frame, to map grid cells to image
   * pixels: {live, calibrated, aspect}, each frame {valid, calibrated,
   * centre: {x, y}, axis: {x, y}, unit} in aspect-corrected image units.
   */
  bodyFrame() {
    const handle = this.#live();
    return this.#inspect(() => this.#module._tova_inspect_body_frames(handle));
  }

  /**
   * The normalised, un-mirrored image point {x, y} of grid position (gx, gy)
   * in the calibrated grid (or with {calibrated: false} the live one), or
   * null while that grid is not valid.
   */
  gridToImage(gx, gy, options = {}) {
    return this.#grid(this.#module._tova_inspect_grid_to_image, gridFlag(options),
      gridNumber(gx, "a grid x"), gridNumber(gy, "a grid y"));
  }

  /** The grid position {x, y} of a normalised image point, the inverse of gridToImage. */
  imageToGrid(x, y, options = {}) {
    return this.#grid(this.#module._tova_inspect_image_to_grid, gridFlag(options),
      gridNumber(x, "an image x"), gridNumber(y, "an image y"));
  }

  /**
   * The zones of input `index` as the library evaluates them (see
   * docs/javascript.md): [{id, step, step_id, type, mirrored, landmark,
   * cell, x_edges, frame, corners}]; [] for an input that does not exist.
   */
  zones(index) {
    const handle = this.#live();
    const input = inputIndex(index);
    return this.#inspect(() => this.#module._tova_inspect_zones(handle, input));
  }

  /**
   * The matchers of input `index` after the latest frame (the normal one,
   * then the mirrored one), as `tova replay --explain --json` shows them.
   */
  matchers(index) {
    const handle = this.#live();
    const input = inputIndex(index);
    return this.#inspect(() => this.#module._tova_inspect_matchers(handle, input));
  }

  /**
   * One line per matcher of input `index`, as `tova replay --explain` words
   * it; [] for an input that does not exist.
   */
  explain(index) {
    const handle = this.#live();
    const input = inputIndex(index);
    return withBuffers(this.#module, [], configurationRoom(0),
      () => readLines(this.#module, this.#module._tova_inspect_explain(handle, input)));
  }

  #inspect(query) {
    return withBuffers(this.#module, [], configurationRoom(0), () => readAnswer(this.#module, query()));
  }

  #text(query) {
    return withBuffers(this.#module, [], configurationRoom(0), () => {
      const pointer = query();
      if (pointer === 0) throw outOfMemory();
      return readText(this.#module, pointer);
    });
  }

  #grid(mapping, calibrated, a, b) {
    const handle = this.#live();
    const at = this.#block + PACKET_SIZE;
    if (!mapping(handle, calibrated, a, b, at, at + 4)) return null;
    const heap = this.#module.HEAPF32;
    return { x: heap[at >> 2], y: heap[(at >> 2) + 1] };
  }

  #coordinate() {
    const heap = this.#module.HEAPF32;
    const at = (this.#block + PACKET_SIZE) >> 2;
    return { x: heap[at], y: heap[at + 1], z: heap[at + 2], visibility: heap[at + 3] };
  }
}

/**
 * The Tracker class over an instantiated module, after checking that the
 * module speaks this package's interface version and packet size.
 */
export function trackerClass(module) {
  const abi = module._tova_abi_version();
  if (abi !== ABI_VERSION) {
    throw new TovaError(`the WebAssembly module has interface version ${abi}; this package needs ${ABI_VERSION}`);
  }
  const size = module._tova_packet_size();
  if (size !== PACKET_SIZE) {
    throw new TovaError(`the WebAssembly module expects ${size}-byte packets; this package writes ${PACKET_SIZE}`);
  }
  return class extends Tracker {
    constructor(config) {
      super(module, config);
    }
  };
}
