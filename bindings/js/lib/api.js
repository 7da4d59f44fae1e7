// What both entries (node.js, browser.js) offer: the loaded API of
// loadTova(), and the parts that need no module.
import { Packet, readRecording, recordingBytes } from "./packet.js";
import { ABI_VERSION, PACKET_SIZE, TovaError, trackerClass } from "./tracker.js";
import { BODY_LANDMARKS, HAND_LANDMARK_NAMES, HEAD, SIDES, SPACES } from "./names.js";

export const common = Object.freeze({
  ABI_VERSION, PACKET_SIZE, BODY_LANDMARKS, HAND_LANDMARK_NAMES, HEAD, SIDES, SPACES,
  TovaError, Packet, readRecording, recordingBytes,
});

// The object loadTova() resolves to: the common parts plus a Tracker bound
// to `module`.
export function api(module) {
  return Object.freeze({ ...common, Tracker: trackerClass(module) });
}
