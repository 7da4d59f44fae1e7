// tova.propose(config, packets, {fromMs, toMs, id}): an input proposed from
// the movement between fromMs and toMs of a recording, through the module's
// tova_inspect_propose (the proposing code of `tova propose`), appended to
// the configuration.
import { TovaError, configurationBytes, configurationRoom, readAnswer, textBytes, withBuffers } from "./module.js";
import { describe } from "./names.js";
import { PACKET_SIZE, recordingBytes } from "./packet.js";

const INT64_MIN = -(2n ** 63n);
const INT64_MAX = 2n ** 63n - 1n;

// A span's end as the module's int64 milliseconds: a safe integer, or a
// BigInt within int64. A larger number has already lost its exact value.
function milliseconds(value, what) {
  if (typeof value === "bigint") {
    if (value < INT64_MIN || value > INT64_MAX) throw new RangeError(`${what} ${value} does not fit in int64`);
    return value;
  }
  if (typeof value !== "number" || !Number.isInteger(value)) {
    throw new TypeError(`${what} is a whole number of milliseconds, not ${describe(value)}`);
  }
  if (!Number.isSafeInteger(value)) {
    throw new RangeError(`${what} ${value} is beyond Number.MAX_SAFE_INTEGER; pass a BigInt for such times`);
  }
  return BigInt(value);
}

export function proposeFunction(module) {
  /**
   * {configuration, firings, firesInSpan}: `configuration` (JSON text, its
   * UTF-8 bytes or an object) with the proposed input `id` appended, as
   * canonical JSON text; the times (ms) at which the proposal fires in
   * `packets`, and whether one is inside the span. Throws TovaError with the
   * reason when the span gives no proposal (empty, outside the recording,
   * before calibration, ...).
   */
  return function propose(config, packets, options = {}) {
    if (options === null || typeof options !== "object") {
      throw new TypeError(`propose's options are {fromMs, toMs, id}, not ${describe(options)}`);
    }
    const { fromMs, toMs, id = "proposed" } = options;
    const configuration = configurationBytes(config);
    const from = milliseconds(fromMs, "fromMs");
    const to = milliseconds(toMs, "toMs");
    const name = textBytes(id, "an id");
    const recording = recordingBytes(packets);
    // The module replays a copy of the recording besides the configuration's room.
    const room = configurationRoom(configuration.length) + recording.length;
    const result = withBuffers(module, [configuration, recording, name], room,
      (configurationPointer, recordingPointer, idPointer) => readAnswer(module, module._tova_inspect_propose(
        configurationPointer, recordingPointer, recording.length / PACKET_SIZE, from, to, idPointer)));
    if (!result.ok) throw new TovaError(result.message);
    return { configuration: result.configuration, firings: result.firings, firesInSpan: result.fires_in_span };
  };
}
