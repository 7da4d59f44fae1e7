// The pose and hand detector (the holistic solution loaded by index.html
// from the served node_modules) and the packet made from its result.
import { Packet } from "tova";

const MODELS = "/node_modules/@mediapipe/holistic/";

/**
 * A detector of model complexity 0, 1 or 2. detect(image) resolves to the
 * detector's result for that image; only one detection runs at a time.
 */
export function createDetector(complexity) {
  // The global comes from the classic script that index.html loads.
  const holistic = new globalThis.Holistic({ locateFile: (file) => MODELS + file });
  let settle = null;
  holistic.onResults((results) => settle?.(results));
  const configure = (value) => holistic.setOptions({
    modelComplexity: value, smoothLandmarks: true, enableSegmentation: false, refineFaceLandmarks: false,
    minDetectionConfidence: 0.5, minTrackingConfidence: 0.5,
  });
  configure(complexity);
  return {
    setComplexity: configure,
    /** Forgets the landmarks of earlier images (for unrelated stills). */
    reset: () => holistic.reset(),
    detect(image) {
      return new Promise((resolve, reject) => {
        settle = resolve;
        holistic.send({ image }).catch(reject);
      });
    },
  };
}

// The pose world landmarks: this version of the detector returns them in a
// field its type declarations do not name.
function poseWorld(results) {
  const list = results.poseWorldLandmarks ?? results.za;
  return Array.isArray(list) && list.length === 33 ? list : null;
}

/**
 * The packet of one detector result on an un-mirrored image of `aspect`
 * (width / height). The detector names hands by the person's own sides on
 * such an image; the tracker decides sides itself, so their order is free.
 */
export function packetOf(results, { timestampMs, sequence, aspect }) {
  return Packet.fromDetector({
    timestampMs, sequence, aspect,
    pose: results.poseLandmarks ?? null,
    poseWorld: poseWorld(results),
    leftHand: results.leftHandLandmarks ?? null,
    rightHand: results.rightHandLandmarks ?? null,
  });
}
