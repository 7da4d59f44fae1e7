// The pose and hand detector, run in a worker (detector-worker.js) so that
// the page takes input while it detects, or on the page's main thread when
// asked, and the packet made from its result.
import { Packet } from "tova";

const WORKER = "/detector-worker.js";

// Adds the classic script at `src` to the page; resolves once it ran.
const loadScript = (src) => new Promise((resolve, reject) => {
  const script = Object.assign(document.createElement("script"), { src });
  script.onload = resolve;
  script.onerror = () => reject(new Error(`cannot load ${src}`));
  document.head.append(script);
});

// The detector in the page's own thread: every detection blocks the page
// while it runs.
async function mainThreadDetector(complexity) {
  if (!globalThis.tovaDetector) {
    await loadScript(WORKER);
    await loadScript(globalThis.tovaDetector.library);
  }
  const detector = globalThis.tovaDetector.openDetector(complexity);
  return { ...detector, inWorker: false };
}

function workerDetector(complexity) {
  const worker = new Worker(WORKER, { name: "tova detector" });
  const pending = new Map();   // id → {resolve, reject}
  let next = 0;
  let failure = null;          // why the worker failed, once it has
  worker.onmessage = ({ data }) => {
    const waiting = pending.get(data.id);
    pending.delete(data.id);
    if (data.error !== undefined) waiting?.reject(new Error(`the detector failed: ${data.error}`));
    else waiting?.resolve(data);
  };
  // A worker that cannot start (its script, the detector's files) fails
  // every detection asked of it, then and later.
  worker.onerror = (event) => {
    event.preventDefault();
    failure = new Error(`the detector's worker failed: ${event.message}`);
    for (const { reject } of pending.values()) reject(failure);
    pending.clear();
  };
  worker.postMessage({ complexity });
  return {
    inWorker: true,
    setComplexity: (value) => worker.postMessage({ complexity: value }),
    reset: () => worker.postMessage({ reset: true }),
    detect(image) {
      if (failure !== null) {
        image.close();
        return Promise.reject(failure);
      }
      const id = ++next;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        worker.postMessage({ id, image }, [image]);
      });
    },
  };
}

/**
 * A detector of model complexity 0, 1 or 2; resolves to {inWorker,
 * setComplexity(value), reset(), detect(image)}. In a worker, `image` is
 * an ImageBitmap that detect() takes over; on the main thread, anything the
 * detector reads (the <video> itself). detect(image) resolves to
 * {landmarks, image, startedAt, finishedAt}: the landmark lists, the
 * picture they were found on, and the wall-clock times (ms since 1970) the
 * detection started and ended. Only one detection runs at a time; reset()
 * forgets the landmarks of earlier images (for unrelated stills).
 */
export async function createDetector(complexity, { mainThread = false } = {}) {
  return mainThread ? mainThreadDetector(complexity) : workerDetector(complexity);
}

/**
 * The packet of one detection's landmarks on an un-mirrored image of
 * `aspect` (width / height). The detector names hands by the person's own
 * sides on such an image; the tracker decides sides itself, so their order
 * is free.
 */
export function packetOf(landmarks, { timestampMs, sequence, aspect }) {
  return Packet.fromDetector({ timestampMs, sequence, aspect, ...landmarks });
}
