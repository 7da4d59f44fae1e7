// The named exports both entries share beside loadTova.
export { Packet, readRecording, recordingBytes } from "./packet.js";
export { ABI_VERSION, PACKET_SIZE, TovaError } from "./tracker.js";
export { BODY_LANDMARKS, HAND_LANDMARK_NAMES, HEAD, SIDES, SPACES } from "./names.js";
