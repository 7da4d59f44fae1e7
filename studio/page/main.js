// The studio page: live detection from the camera, recording, replay of
// recordings and the configuration editor around one Session.
//
// URL parameters: `step=MS` gives live frames the times 0, MS, 2 MS, ...
// instead of the wall clock (a slow machine can still hold a pose long
// enough); `complexity=0|1|2` picks the detector's model (default 1).
import { TovaError, loadTova, readRecording, recordingBytes } from "tova";
import { Session } from "./session.js";
import { createDetector, packetOf } from "./detector.js";
import { createEditor } from "./editor.js";
import { SHOWN_VISIBILITY, drawTimeline, drawView } from "./draw.js";
import { imageToGrid, inCell, inputZones } from "./grid.js";
import { advice, explainMatcher } from "./explain.js";
import { initPlay } from "./play.js";

const TRAIL_LENGTH = 24;
// Canvas width in pixels; the image is scaled to it, whatever the camera's size.
const VIEW_WIDTH = 960;
const TRAILED = ["left_wrist", "right_wrist"];
// A press on the timeline that moves further than this selects a span.
const DRAG_PIXELS = 4;

const $ = (id) => document.getElementById(id);
const params = new URLSearchParams(location.search);
const fixedStep = params.has("step") ? Number(params.get("step")) : null;
if (fixedStep !== null && !(Number.isInteger(fixedStep) && fixedStep > 0)) {
  throw new Error(`step must be a whole number of milliseconds above 0, not ${params.get("step")}`);
}
$("complexity").value = params.get("complexity") ?? "1";

const tova = await loadTova();
const configText = await (await fetch("/examples/gestures.json")).text();
const session = new Session(tova, configText);
const canvas = $("canvas");
const context = canvas.getContext("2d");
const timeline = $("timeline").getContext("2d");

const state = {
  mode: "idle",            // "idle", "live" or "replay"
  image: null,             // the camera image last detected on
  trails: new Map(),       // landmark name → recent {x, y}
  recording: null,         // packets recorded so far, or null
  detector: null,
  stream: null,
  fps: 0,
  run: 0,                  // number of the latest camera loop
  packets: [], index: 0, playing: false, timer: 0, marks: [],
  fault: null,             // the configuration fault shown, {path, hint, line, column}
  span: null,              // the replay's span selected to propose from, {from, to} in ms
  pressedAt: null,         // where a press on the timeline started: {t (ms), x (pixels)}
  select: null,            // the input to select once its configuration loads
};

// ----- the view -----

// The body frame of the grid that `input` uses ("calibrated" unless it says
// "body"), or null while the latest frame could not be tracked.
function bodyFrame(input) {
  const frames = session.tracker.bodyFrame();
  const frame = input?.space === "body" ? frames.live : frames.calibrated;
  return frame.valid ? frame : null;
}

function selectedInput() {
  return session.config.inputs[Number($("input").value)] ?? null;
}

function render() {
  const packet = session.packet;
  const aspect = packet?.aspect || 4 / 3;
  if (canvas.width !== VIEW_WIDTH || canvas.height !== Math.round(VIEW_WIDTH / aspect)) {
    canvas.width = VIEW_WIDTH;
    canvas.height = Math.round(VIEW_WIDTH / aspect);
  }
  const input = selectedInput();
  const frame = bodyFrame(input);
  const zones = inputZones(input).map((zone) => {
    const at = frame ? session.tracker.coordinate(zone.landmark, "image") : null;
    return { ...zone, lit: at !== null && inCell(zone.cell, imageToGrid(frame, aspect, at.x, at.y)) };
  });
  drawView(context, {
    image: state.mode === "live" ? state.image : null, mirror: $("mirror")?.checked ?? true,
    aspect, packet, frame, zones, trails: [...state.trails.values()],
  });
  canvas.dataset.grid = frame ? "drawn" : "none";
  renderLog();
  renderHolds();
  renderExplain(input);
  renderStatus();
  if (state.mode === "replay") {
    drawTimeline(timeline, {
      start: state.packets[0]?.timestampMs ?? 0, end: state.packets.at(-1)?.timestampMs ?? 0,
      marks: state.marks, now: session.packet?.timestampMs ?? null, span: state.span,
    });
  }
}

function renderLog() {
  const lines = [...session.lines];
  if (state.mode === "replay" && state.packets.length > 0 && state.index === state.packets.length) {
    lines.push(session.summary());
  }
  const log = $("log");
  log.textContent = lines.join("\n");
  log.scrollTop = log.scrollHeight;
}

function renderHolds() {
  const list = $("holds");
  list.replaceChildren(...session.ids.map((id, index) => {
    const item = document.createElement("li");
    item.textContent = id;
    item.classList.toggle("held", session.holds[index]);
    return item;
  }));
}

function renderExplain(input) {
  const index = Number($("input").value);
  if (!input) {
    $("explain").textContent = "";
  } else if (session.calibratedAt === null) {
    $("explain").textContent = "No input is evaluated before calibration.";
  } else if (session.status.reason !== "tracked") {
    $("explain").textContent = `frame not tracked: ${session.status.text}`;
  } else {
    $("explain").textContent = session.tracker.matchers(index).map(explainMatcher).join("\n");
  }
}

function calibrationText() {
  const status = session.status;
  if (session.calibratedAt !== null) {
    return status.reason === "tracked" ? `calibrated at ${session.calibratedAt} ms`
      : `calibrated at ${session.calibratedAt} ms · frame not tracked: ${advice(status)}`;
  }
  if (status.reason === "no_frame") return "no frame yet";
  return `not calibrated: ${advice(status)} (${status.text})`;
}

function renderStatus() {
  const parts = [];
  if (state.mode === "live") {
    parts.push(`live · ${session.frames} frames${state.fps ? ` · ${state.fps.toFixed(1)} fps` : ""}`);
    if (fixedStep !== null) parts.push(`fixed step ${fixedStep} ms`);
    if (state.recording) parts.push(`recording ${state.recording.length} frames`);
  } else if (state.mode === "replay") {
    parts.push(`replay · frame ${state.index} of ${state.packets.length}`);
  } else {
    parts.push("idle");
  }
  parts.push(calibrationText());
  $("status").textContent = parts.join(" · ");
}

function remember(packet) {
  const names = new Set(TRAILED);
  for (const zone of inputZones(selectedInput())) if (zone.landmark in tova.BODY_LANDMARKS) names.add(zone.landmark);
  for (const name of names) {
    const index = tova.BODY_LANDMARKS[name];
    if (index >= 33) continue;
    const p = packet.pose(index);
    const trail = state.trails.get(name) ?? [];
    if (p.visibility >= SHOWN_VISIBILITY) trail.push({ x: p.x, y: p.y });
    if (trail.length > TRAIL_LENGTH) trail.shift();
    state.trails.set(name, trail);
  }
}

function feed(packet) {
  session.feed(packet);
  remember(packet);
}

function restart() {
  session.restart();
  state.trails.clear();
}

// ----- live -----

async function startCamera() {
  stopReplay();
  enableReplay(false);
  $("camera").disabled = true;
  $("status").textContent = "starting the camera…";
  try {
    state.stream = await navigator.mediaDevices.getUserMedia({ video: { width: 640, height: 480 }, audio: false });
  } catch (error) {
    $("status").textContent = `no camera: ${error.message}`;
    $("camera").disabled = false;
    return;
  }
  const video = $("video");
  video.srcObject = state.stream;
  await video.play();
  state.detector ??= createDetector(Number($("complexity").value));
  state.mode = "live";
  restart();
  $("camera").textContent = "Stop camera";
  $("camera").disabled = false;
  $("record").disabled = false;
  liveLoop(video);
}

function stopCamera() {
  state.mode = "idle";
  for (const track of state.stream?.getTracks() ?? []) track.stop();
  state.stream = null;
  if (state.recording) toggleRecording();
  $("camera").textContent = "Start camera";
  $("record").disabled = true;
  render();
}

async function liveLoop(video) {
  // A loop ends when the camera stops, or when a newer loop has started.
  const run = ++state.run;
  const current = () => state.mode === "live" && state.run === run;
  const started = performance.now();
  let sequence = 0;
  let frame = 0;
  let last = performance.now();
  $("status").textContent = "loading the detector's models (this can take a while)…";
  while (current()) {
    // One detection per displayed frame: the page repaints and takes input
    // between detections, however slow they are.
    await new Promise((resolve) => requestAnimationFrame(resolve));
    if (video.readyState < 2 || video.videoWidth === 0) {
      await new Promise((resolve) => setTimeout(resolve, 30));
      continue;
    }
    const timestampMs = fixedStep !== null ? frame * fixedStep : Math.round(performance.now() - started);
    frame += 1;
    const results = await state.detector.detect(video);
    if (!current()) break;
    sequence += 1;
    const packet = packetOf(results, { timestampMs, sequence, aspect: video.videoWidth / video.videoHeight });
    state.recording?.push(packet);
    feed(packet);
    state.image = results.image ?? video;
    const now = performance.now();
    state.fps = 1000 / Math.max(1, now - last);
    last = now;
    render();
  }
}

// A recording starts a fresh calibration, so that it replays anywhere as it
// ran here.
function toggleRecording() {
  const button = $("record");
  if (state.recording === null) {
    restart();
    state.recording = [];
    button.textContent = "Stop recording";
    return;
  }
  const packets = state.recording;
  state.recording = null;
  button.textContent = "Record";
  if (packets.length === 0) return;
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([recordingBytes(packets)], { type: "application/octet-stream" }));
  link.download = `tova-${new Date().toISOString().replace(/[:.]/g, "-")}.frames`;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10_000);
}

// ----- replay -----

function stopReplay() {
  clearTimeout(state.timer);
  state.playing = false;
  $("play").textContent = "Play";
}

// The marks of the whole recording, from a run of its own.
function timelineMarks(packets) {
  const preview = new Session(tova, session.tracker.export());
  packets.forEach((packet) => preview.feed(packet));
  preview.dispose();
  return preview.marks;
}

async function openRecording(file) {
  let packets;
  try {
    packets = readRecording(new Uint8Array(await file.arrayBuffer()));
  } catch (error) {
    $("status").textContent = `${file.name}: ${error.message}`;
    return;
  }
  if (state.mode === "live") stopCamera();
  stopReplay();
  state.mode = "replay";
  state.packets = packets;
  state.span = null;
  $("propose").disabled = true;
  $("propose-message").textContent = "";
  state.marks = timelineMarks(packets);
  seek(0);
  enableReplay(packets.length > 0);
}

function enableReplay(enabled) {
  for (const id of ["play", "step", "to-end"]) $(id).disabled = !enabled;
  if (!enabled) {
    state.span = null;
    $("propose").disabled = true;
  }
}

// Replays the recording from its start up to, not including, packet `index`.
function seek(index) {
  restart();
  state.index = 0;
  while (state.index < index) feed(state.packets[state.index++]);
  render();
}

function stepOnce() {
  if (state.index >= state.packets.length) return false;
  feed(state.packets[state.index++]);
  render();
  return true;
}

function playNext() {
  if (!state.playing) return;
  if (!stepOnce()) {
    stopReplay();
    return;
  }
  const next = state.packets[state.index];
  if (!next) {
    stopReplay();
    render();
    return;
  }
  const gap = next.timestampMs - state.packets[state.index - 1].timestampMs;
  state.timer = setTimeout(playNext, Math.min(Math.max(gap, 0), 2000));
}

function togglePlay() {
  if (state.playing) return stopReplay();
  if (state.index >= state.packets.length) seek(0);
  state.playing = true;
  $("play").textContent = "Pause";
  playNext();
}

// ----- proposing an input from the selected span -----

// An id the configuration does not use yet: proposed, proposed_2, ...
function freeId() {
  const used = new Set(session.ids);
  let id = "proposed";
  for (let n = 2; used.has(id); ++n) id = `proposed_${n}`;
  return id;
}

// Proposes an input from the selected span of the replayed recording and
// opens the configuration with it in the editor, the input selected.
function proposeFromSpan() {
  if (!state.span) return;
  const id = freeId();
  let proposal;
  try {
    proposal = tova.propose(editor.text(), state.packets, { fromMs: state.span.from, toMs: state.span.to, id });
  } catch (error) {
    if (!(error instanceof TovaError || error instanceof TypeError || error instanceof RangeError)) throw error;
    $("propose-message").textContent = `no proposal: ${error.message}`;
    return;
  }
  const fires = proposal.firings.length > 0 ? `fires at ${proposal.firings.join(", ")} ms` : "does not fire";
  $("propose-message").textContent = `proposed ${id} from ${state.span.from} to ${state.span.to} ms: ${fires}` +
    (proposal.firesInSpan ? "" : " (not inside the span)");
  state.select = id;
  editor.setText(proposal.configuration);
}

// ----- configuration -----

// The library's message and, for a fault, where it is: `fault` is
// tova.check's answer {path, hint, line, column}, marked in the editor too.
function showConfigMessage(text, ok, fault = null) {
  const message = $("config-message");
  message.textContent = text;
  message.className = ok ? "ok" : "error";
  state.fault = fault?.line ? fault : null;
  if (state.fault) editor.markFault(fault.line, fault.column);
  else editor.clearFault();
  if (!fault) return;
  const place = [fault.path && `at ${fault.path}`, fault.line && `line ${fault.line}, column ${fault.column}`,
    fault.hint].filter(Boolean).join(" · ");
  if (!place) return;
  const detail = document.createElement("span");
  detail.className = "place";
  detail.textContent = place;
  message.append(detail);
}

function fillInputs() {
  const select = $("input");
  const previous = select.value;
  select.replaceChildren(...session.config.inputs.map((input, index) => new Option(`${input.id}`, String(index))));
  if (previous !== "" && Number(previous) < session.config.inputs.length) select.value = previous;
  if (state.select !== null && session.ids.includes(state.select)) select.value = String(session.ids.indexOf(state.select));
  state.select = null;
}

function loadConfig(text) {
  try {
    session.load(text);
  } catch (error) {
    if (!(error instanceof TovaError || error instanceof RangeError || error instanceof TypeError)) throw error;
    const check = error instanceof TovaError ? tova.check(text) : null;
    showConfigMessage(error.message, false, check && !check.ok ? check : null);
    return;
  }
  showConfigMessage(`OK: ${session.config.inputs.length} inputs loaded`, true);
  fillInputs();
  state.trails.clear();
  if (state.mode === "replay") {
    state.marks = timelineMarks(state.packets);
    seek(state.index);
  } else {
    render();
  }
}

const editor = createEditor($("editor"), configText, loadConfig);
$("config-message").addEventListener("click", () => state.fault && editor.reveal(state.fault.line, state.fault.column));
showConfigMessage(`OK: ${session.config.inputs.length} inputs loaded`, true);
fillInputs();

// ----- controls -----

$("camera").addEventListener("click", () => (state.mode === "live" ? stopCamera() : startCamera()));
$("complexity").addEventListener("change", () => state.detector?.setComplexity(Number($("complexity").value)));
$("record").addEventListener("click", toggleRecording);
$("recording-file").addEventListener("change", (event) => {
  const file = event.target.files[0];
  if (file) openRecording(file);
  event.target.value = "";
});
$("play").addEventListener("click", togglePlay);
$("step").addEventListener("click", () => {
  stopReplay();
  stepOnce();
});
$("to-end").addEventListener("click", () => {
  stopReplay();
  while (state.index < state.packets.length) feed(state.packets[state.index++]);
  render();
});
// The recording's time under the pointer on the timeline.
function timeAt(event) {
  const box = $("timeline").getBoundingClientRect();
  const start = state.packets[0].timestampMs;
  const fraction = Math.min(Math.max((event.clientX - box.left) / box.width, 0), 1);
  return Math.round(start + fraction * (state.packets.at(-1).timestampMs - start));
}

// A click replays up to that moment; a drag selects the span to propose from.
$("timeline").addEventListener("pointerdown", (event) => {
  if (state.mode !== "replay" || state.packets.length === 0) return;
  state.pressedAt = { t: timeAt(event), x: event.clientX };
});
$("timeline").addEventListener("pointerup", (event) => {
  if (state.pressedAt === null) return;
  const [from, to] = [state.pressedAt.t, timeAt(event)].sort((a, b) => a - b);
  const dragged = Math.abs(event.clientX - state.pressedAt.x) > DRAG_PIXELS;
  state.pressedAt = null;
  if (dragged) {
    state.span = { from, to };
    $("propose").disabled = false;
    render();
    return;
  }
  state.span = null;
  $("propose").disabled = true;
  stopReplay();
  const index = state.packets.findIndex((packet) => packet.timestampMs > to);
  seek(index < 0 ? state.packets.length : index);
});
$("propose").addEventListener("click", proposeFromSpan);
$("config-file").addEventListener("change", async (event) => {
  const file = event.target.files[0];
  event.target.value = "";
  if (file) editor.setText(await file.text());
});
$("save-config").addEventListener("click", () => {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([editor.text()], { type: "application/json" }));
  link.download = "gestures.json";
  link.click();
});
$("input").addEventListener("change", () => {
  state.trails.clear();
  render();
});
$("mirror").addEventListener("change", render);

initPlay({ session, configText: () => editor.text(), live: () => state.mode === "live" });

// The page's objects, for the console and the browser test.
globalThis.studio = { tova, session, state, editor };
render();
document.body.dataset.ready = "true";
