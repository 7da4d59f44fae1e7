// The tracker over a loaded WebAssembly module, and loadTova's checks. Every
// call goes to the module's tova_ functions; each tracker owns one block of
// module memory, allocated when it is made, that holds the packet of
// update() and the four floats of a coordinate query, so a frame allocates
// nothing in the module.
import { PACKET_SIZE, packetBytes } from "./packet.js";
import { bodyIndex, describe, handIndex, sideIndex, spaceIndex } from "./names.js";
import { TovaError, configurationBytes, configurationRoom, exactTime, failure, outOfMemory, readAnswer, readText,
  withBuffers } from "./module.js";

/** The interface version and packet size this package is written for. */
export const ABI_VERSION = 1;
export { PACKET_SIZE, TovaError };

const BLOCK_SIZE = PACKET_SIZE + 16; // packet, then x, y, z, visibility
const decoder = new TextDecoder();

// Input ids in configuration order, from the bytes the library accepted.
function inputIds(bytes) {
  const inputs = JSON.parse(decoder.decode(bytes)).inputs; // the decoder drops a byte-order mark
  return new Map(inputs.map((input, index) => [input.id, index]));
}

/**
 * What the package's web player reads of a tracker (lib/play.js): its
 * handle, the packet of the latest update in module memory, and how many
 * configurations it has loaded. Not part of the package's API.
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
  #ids;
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
    this.#ids = inputIds(bytes);
    this.#size = bytes.length;
    finalizer.register(this, { module, handle, block }, this.#token);
    trackerInternals.set(this, { handle: () => this.#live(), packet: () => this.#block,
      generation: () => this.#generation });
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
    this.#ids = inputIds(bytes);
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
    const bytes = packetBytes(packet);
    if (bytes.length !== PACKET_SIZE) throw new RangeError(`a packet is ${PACKET_SIZE} bytes, not ${bytes.length}`);
    const module = this.#module;
    module.HEAPU8.set(bytes, this.#block);
    const count = module._tova_update(handle, this.#block);
    if (count < 0) throw failure(module);
    const events = [];
    if (count === 0) return events;
    const timestampMs = exactTime(new DataView(bytes.buffer, bytes.byteOffset, 8).getBigInt64(0, true));
    for (let e = 0; e < count; ++e) {
      const id = readText(module, module._tova_event_id(handle, e));
      events.push({ index: this.#ids.get(id), id, action: readText(module, module._tova_event_action(handle, e)),
        timestampMs });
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
    if (typeof index !== "number" || !Number.isInteger(index)) {
      throw new TypeError(`an input index is an integer, not ${describe(index)}`);
    }
    if (index < 0) throw new RangeError(`input index ${index} is negative`);
    return this.#module._tova_active(handle, Math.min(index, 0xffffffff)) === 1;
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
   * ...the reason's numbers} (see docs/javascript.md).
   */
  status() {
    const handle = this.#live();
    return this.#inspect(() => this.#module._tova_inspect_status(handle));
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
   * The matchers of input `index` after the latest frame (the normal one,
   * then the mirrored one), as `tova replay --explain --json` shows them.
   */
  matchers(index) {
    const handle = this.#live();
    if (typeof index !== "number" || !Number.isInteger(index)) {
      throw new TypeError(`an input index is an integer, not ${describe(index)}`);
    }
    if (index < 0) throw new RangeError(`input index ${index} is negative`);
    return this.#inspect(() => this.#module._tova_inspect_matchers(handle, Math.min(index, 0xffffffff)));
  }

  #inspect(query) {
    return withBuffers(this.#module, [], configurationRoom(0), () => readAnswer(this.#module, query()));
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
