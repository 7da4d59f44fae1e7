// The pose and hand detector (the holistic solution served from
// studio/node_modules), in one classic script that runs two ways: as the
// page's dedicated worker, so that a detection (0.4 to 1 s without a GPU)
// never holds up the page, or loaded into the page itself when the page
// asks to detect on its main thread (detector.js, ?detector=main): there it
// defines globalThis.tovaDetector = {openDetector, library}, `library` being
// the detector's own script, which the page loads next.
//
// A classic script, not a module worker: the detector's loader brings its
// WebAssembly in with importScripts, which module workers do not have.
// Everything it loads comes from the studio's server.
//
// As a worker it takes these messages:
//   {complexity: 0 | 1 | 2}              the model for the next detections
//   {reset: true}                        forget the landmarks of earlier images
//   {id, image}                          detect on `image` (an ImageBitmap, transferred; closed here)
// and answers each detection with
//   {id, landmarks, image, startedAt, finishedAt}   `image`: the detector's picture (ImageBitmap, transferred)
//   {id, error}                                     the detection failed: its message
// startedAt and finishedAt are the wall-clock times (ms since 1970, with
// fractions) at which the detector was handed the image and gave its result.
"use strict";

(() => {
  const MODELS = "/node_modules/@mediapipe/holistic/";
  // The detector's own script, which defines the global Holistic.
  const LIBRARY = `${MODELS}holistic.js`;
  const wallNow = () => performance.timeOrigin + performance.now();

  // The pose world landmarks: this version of the detector returns them in a
  // field its type declarations do not name.
  function poseWorld(results) {
    const list = results.poseWorldLandmarks ?? results.za;
    return Array.isArray(list) && list.length === 33 ? list : null;
  }

  /**
   * The landmark lists of one detector result, as the packet takes them:
   * pose (33) and poseWorld (33), leftHand and rightHand (21 each), each
   * null when the detector found none.
   */
  function landmarksOf(results) {
    return {
      pose: results.poseLandmarks ?? null,
      poseWorld: poseWorld(results),
      leftHand: results.leftHandLandmarks ?? null,
      rightHand: results.rightHandLandmarks ?? null,
    };
  }

  /**
   * A detector of model complexity 0, 1 or 2 over the global Holistic.
   * detect(image) resolves to {landmarks, image, startedAt, finishedAt}
   * (as the worker's answer says); only one detection runs at a time.
   * The first detection also loads the models.
   */
  function openDetector(complexity) {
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
      reset: () => holistic.reset(),
      detect(image) {
        const startedAt = wallNow();
        return new Promise((resolve, reject) => {
          settle = (results) => resolve({ landmarks: landmarksOf(results), image: results.image ?? null, startedAt, finishedAt: wallNow() });
          holistic.send({ image }).catch(reject);
        });
      },
    };
  }

  if (typeof WorkerGlobalScope === "undefined" || !(self instanceof WorkerGlobalScope)) {
    globalThis.tovaDetector = { openDetector, library: LIBRARY };
    return;
  }

  // The detector is made to start as it does on a page, with the few page
  // objects it reaches for stood in: a <script> is importScripts, a <canvas>
  // an OffscreenCanvas. Its own way of starting in a worker (0.5.1675471629,
  // the version studio/package.json pins) fails: it leaves unset the WebGL
  // context it uploads images with, and once that is given, still finds no
  // person in any image.
  self.window = self;
  self.document = {
    createElement(tag) {
      if (tag === "canvas") return new OffscreenCanvas(1, 1);
      if (tag !== "script") throw new Error(`the detector asked the worker for a <${tag}>`);
      const listeners = {};
      const attributes = {};
      return {
        setAttribute: (name, value) => { attributes[name] = value; },
        addEventListener: (type, listener) => { listeners[type] = listener; },
        load() {
          let outcome = "load";
          try {
            importScripts(attributes.src);
          } catch {
            outcome = "error";
          }
          listeners[outcome]?.();
        },
      };
    },
    body: { appendChild: (script) => script.load() },
    addEventListener() {},
    removeEventListener() {},
  };
  importScripts(LIBRARY);
  let detector = null;
  let complexity = 1;
  // Detections run one after another, in the order they were asked for.
  let queue = Promise.resolve();
  self.onmessage = ({ data }) => {
    if (data.complexity !== undefined) {
      complexity = data.complexity;
      detector?.setComplexity(complexity);
    } else if (data.reset) {
      detector?.reset();
    } else if (data.image) {
      queue = queue.then(async () => {
        detector ??= openDetector(complexity);
        try {
          const result = await detector.detect(data.image);
          const transfer = result.image instanceof ImageBitmap ? [result.image] : [];
          if (transfer.length === 0) result.image = null;
          self.postMessage({ id: data.id, ...result }, transfer);
        } catch (error) {
          self.postMessage({ id: data.id, error: String(error?.message ?? error) });
        } finally {
          data.image.close();
        }
      });
    }
  };
})();
