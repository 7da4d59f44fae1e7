// The camera: detection on its newest frame, one at a time, the live
// session, and recording its packets to a .frames file. Starting the camera
// starts a clean session and timeline, whatever was replayed before.
import { recordingBytes } from "tova";
import { $, download, guard, page, state } from "./state.js";
import { createDetector, packetOf } from "./detector.js";
import { enableReplay, feed, keepRecording, restart, stopReplay } from "./replay.js";
import { say } from "./status.js";

/** Whether the browser draws WebGL in software (no GPU): the detector then runs a few frames a second at best. */
export function softwareRendering() {
  const gl = document.createElement("canvas").getContext("webgl");
  if (!gl) return true;
  const info = gl.getExtension("WEBGL_debug_renderer_info");
  const renderer = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
  return /swiftshader|llvmpipe|software/i.test(renderer);
}

// Forgets the session and the timeline's recording, for a fresh start.
function restartLive() {
  restart();
  state.liveStart = null;
}

// What to do when the browser gives no camera, by the error's name.
const CAMERA_ADVICE = {
  NotAllowedError: "the browser may not use the camera: allow it for this page (the camera sign in the address bar) and press Start camera again",
  NotFoundError: "no camera found: connect one and press Start camera again",
  NotReadableError: "the camera is busy or failed: close the program using it and press Start camera again",
};

async function startCamera() {
  stopReplay();
  enableReplay(false);
  Object.assign(state, { packets: [], marks: [], index: 0, span: null });
  $("camera").disabled = true;
  say("starting the camera…");
  const video = $("video");
  try {
    state.stream = await navigator.mediaDevices.getUserMedia({ video: { width: 640, height: 480 }, audio: false });
    video.srcObject = state.stream;
    await video.play();
    state.detector ??= await createDetector(Number($("complexity").value), { mainThread: state.mainThreadDetector });
  } catch (error) {
    // Nothing is left running: the camera's light goes off and the button works again.
    for (const track of state.stream?.getTracks() ?? []) track.stop();
    state.stream = null;
    state.mode = "idle";
    $("camera").disabled = false;
    page.render();
    const advice = CAMERA_ADVICE[error?.name];
    throw new Error(advice ? `${advice} (${error.message})` : `the camera could not start: ${error?.message ?? error}`);
  }
  state.mode = "live";
  restartLive();
  $("camera").textContent = "Stop camera";
  $("camera").disabled = false;
  $("record").disabled = false;
  page.render();
  liveLoop(video).catch((error) => page.fail(error));
}

export function stopCamera() {
  state.mode = "idle";
  for (const track of state.stream?.getTracks() ?? []) track.stop();
  state.stream = null;
  if (state.recording) toggleRecording();
  $("camera").textContent = "Start camera";
  $("record").disabled = true;
  page.render();
}

// Waits this long at most for the camera's next frame before looking again
// whether the loop should go on (a stopped camera sends none).
const FRAME_WAIT_MS = 1000;

/**
 * The camera's next frame: when it was captured, as {capturedAt (the page's
 * clock, performance.now() ms), clock (the field of the frame's metadata
 * that gave it: captureTime, or where the browser gives none,
 * presentationTime, when the frame was handed to the page)}, and the
 * picture to detect on: for the worker a copy, taken in the frame's own
 * callback so that it is that frame; for the main thread the <video>
 * itself. Null when no frame came within FRAME_WAIT_MS.
 */
function nextFrame(video, copy) {
  return new Promise((resolve) => {
    const handle = video.requestVideoFrameCallback((now, metadata) => {
      clearTimeout(timer);
      // Both on the page's clock; the capture time where the browser knows it.
      const clock = metadata.captureTime !== undefined ? "captureTime" : "presentationTime";
      resolve({ capturedAt: metadata[clock], clock, image: copy ? createImageBitmap(video) : video });
    });
    const timer = setTimeout(() => {
      video.cancelVideoFrameCallback(handle);
      resolve(null);
    }, FRAME_WAIT_MS);
  });
}

async function liveLoop(video) {
  // A loop ends when the camera stops, or when a newer loop has started.
  const run = ++state.run;
  const current = () => state.mode === "live" && state.run === run;
  const started = performance.now();
  let sequence = 0;
  let frame = 0;
  let last = performance.now();
  // Until the models have loaded, the status counts the seconds.
  const loading = setInterval(() => {
    if (current()) say(`loading the detector's models: ${Math.round((performance.now() - started) / 1000)} s (10 to 20 s without a GPU)…`);
  }, 1000);
  say("loading the detector's models…");
  try {
    while (current()) {
      // One detection at a time, on the newest frame once the last is done:
      // in the worker the page repaints and takes input while it runs.
      const next = await nextFrame(video, state.detector.inWorker);
      if (next === null) continue;
      const timestampMs = state.fixedStep !== null ? frame * state.fixedStep : Math.round(performance.now() - started);
      frame += 1;
      const detection = await state.detector.detect(await next.image);
      clearInterval(loading);
      if (!current()) {
        detection.image?.close?.();
        break;
      }
      sequence += 1;
      const packet = packetOf(detection.landmarks, { timestampMs, sequence, aspect: video.videoWidth / video.videoHeight });
      state.recording?.push(packet);
      state.liveStart ??= timestampMs;
      state.captured = { timestampMs, wallMs: Date.now() - (performance.now() - next.capturedAt), clock: next.clock };
      feed(packet);
      if (state.image !== video) state.image?.close?.();
      state.image = detection.image ?? video;
      const now = performance.now();
      state.fps = 1000 / Math.max(1, now - last);
      last = now;
      page.render();
    }
  } finally {
    clearInterval(loading);
  }
}

// A recording starts a fresh calibration, so that it replays anywhere as it
// ran here.
function toggleRecording() {
  const button = $("record");
  if (state.recording === null) {
    restartLive();
    state.recording = [];
    button.textContent = "Stop recording";
    return;
  }
  const packets = state.recording;
  state.recording = null;
  button.textContent = "Record";
  if (packets.length === 0) return;
  const bytes = recordingBytes(packets);
  const name = `tova-${new Date().toISOString().replace(/[:.]/g, "-")}.frames`;
  download(bytes, name, "application/octet-stream");
  // Also offered for replay in the page, without finding the file again.
  keepRecording(bytes, packets.length, name);
}

export function initLive() {
  $("camera").addEventListener("click", guard(() => (state.mode === "live" ? stopCamera() : startCamera())));
  $("complexity").addEventListener("change", guard(() => state.detector?.setComplexity(Number($("complexity").value))));
  $("record").addEventListener("click", guard(toggleRecording));
}
