// tova.propose(config, packets, {fromMs, toMs, id}): an input proposed from
// the movement between fromMs and toMs of a recording, through the module's
// tova_inspect_propose (the proposing code of `tova propose`), appended to
// the configuration.
import { describe } from "./names.js";
import { PACKET_SIZE, recordingBytes } from "./packet.js";
import { TovaError } from "./tracker.js";

const encoder = new TextEncoder();
const decoder = new TextDecoder();

export function proposeFunction(module) {
  // Copies `bytes` into module memory, NUL-terminated.
  const copy = (bytes, pointers) => {
    const pointer = module._malloc(bytes.length + 1);
    if (pointer === 0) throw new RangeError("the WebAssembly module is out of memory");
    pointers.push(pointer);
    module.HEAPU8.set(bytes, pointer);
    module.HEAPU8[pointer + bytes.length] = 0;
    return pointer;
  };
  const text = (value, what) => {
    if (typeof value !== "string") throw new TypeError(`${what} is a string, not ${describe(value)}`);
    if (value.includes("\0")) throw new RangeError(`${what} cannot contain NUL characters`);
    return encoder.encode(value);
  };

  /**
   * {configuration, firings, firesInSpan}: `configuration` (JSON text or an
   * object) with the proposed input `id` appended, as canonical JSON text;
   * the times (ms) at which the proposal fires in `packets`, and whether one
   * is inside the span. Throws TovaError with the reason when the span gives
   * no proposal (empty, outside the recording, before calibration, ...).
   */
  return function propose(config, packets, { fromMs, toMs, id = "proposed" } = {}) {
    const configText = text(typeof config === "object" && config !== null ? JSON.stringify(config) : config,
      "a configuration");
    for (const [name, value] of [["fromMs", fromMs], ["toMs", toMs]]) {
      if (!Number.isInteger(value)) throw new TypeError(`${name} is a whole number of milliseconds, not ${describe(value)}`);
    }
    const recording = recordingBytes(packets);
    const pointers = [];
    try {
      const answer = module._tova_inspect_propose(copy(configText, pointers), copy(recording, pointers),
        recording.length / PACKET_SIZE, BigInt(fromMs), BigInt(toMs), copy(text(id, "an id"), pointers));
      const heap = module.HEAPU8;
      const result = JSON.parse(decoder.decode(heap.subarray(answer, heap.indexOf(0, answer))));
      if (result.ok === undefined) throw new RangeError("the WebAssembly module is out of memory");
      if (!result.ok) throw new TovaError(result.message);
      return { configuration: result.configuration, firings: result.firings, firesInSpan: result.fires_in_span };
    } finally {
      for (const pointer of pointers) module._free(pointer);
    }
  };
}
