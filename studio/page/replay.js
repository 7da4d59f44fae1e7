// Replay of a recording (.frames): opening one (a file, an example of the
// served examples, or one recorded in this page), playing it at its
// recorded times (or slower or faster, as the speed menu says), stepping
// either way, going to its end, and replaying up to any moment.
import { readRecording } from "tova";
import { $, guard, page, state } from "./state.js";
import { Session } from "./session.js";
import { remember } from "./view.js";
import { stopCamera } from "./live.js";

/** Hands `packet` to the session and keeps the trails. */
export function feed(packet) {
  page.session.feed(packet);
  remember(packet);
}

/** Forgets the session's frames and the trails. */
export function restart() {
  page.session.restart();
  state.trails.clear();
}

export function stopReplay() {
  clearTimeout(state.timer);
  state.playing = false;
  $("play").textContent = "Play";
}

/** The marks of the whole recording, from a session of its own over the loaded configuration. */
export function timelineMarks(packets) {
  const preview = new Session(page.tova, page.session.text);
  try {
    packets.forEach((packet) => preview.feed(packet));
  } finally {
    preview.dispose();
  }
  return preview.marks;
}

/** Replays `bytes` (a recording named `name`); a file that is no recording is said, nothing else changes. */
export function openRecording(bytes, name) {
  let packets;
  try {
    packets = readRecording(bytes);
  } catch (error) {
    throw new Error(`${name}: ${error.message}`);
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

export function enableReplay(enabled) {
  for (const id of ["play", "step", "to-end"]) $(id).disabled = !enabled;
  if (!enabled) {
    state.span = null;
    $("propose").disabled = true;
  }
}

/** Replays the recording from its start up to, not including, packet `index`. */
export function seek(index) {
  restart();
  state.index = 0;
  while (state.index < index) feed(state.packets[state.index++]);
  page.render();
}

/** Replays up to and including the last packet at or before `t` ms. */
export function seekTime(t) {
  const index = state.packets.findIndex((packet) => packet.timestampMs > t);
  seek(index < 0 ? state.packets.length : index);
}

export function stepOnce() {
  if (state.index >= state.packets.length) return false;
  feed(state.packets[state.index++]);
  page.render();
  return true;
}

export function stepBack() {
  if (state.index > 0) seek(state.index - 1);
}

export function toEnd() {
  stopReplay();
  while (state.index < state.packets.length) feed(state.packets[state.index++]);
  page.render();
}

// A longer gap in a recording plays as this long a pause.
const MAX_WAIT_MS = 2000;

function playNext() {
  if (!state.playing) return;
  if (!stepOnce()) {
    stopReplay();
    return;
  }
  const next = state.packets[state.index];
  if (!next) {
    stopReplay();
    page.render();
    return;
  }
  const gap = (next.timestampMs - state.packets[state.index - 1].timestampMs) / Number($("speed").value);
  state.timer = setTimeout(guard(playNext), Math.min(Math.max(gap, 0), MAX_WAIT_MS));
}

export function togglePlay() {
  if (state.playing) return stopReplay();
  if (state.index >= state.packets.length) seek(0);
  state.playing = true;
  $("play").textContent = "Pause";
  playNext();
}

// Recordings made in this page, kept for the Example menu: menu value → {bytes, name}.
const recorded = new Map();
const RECORDED_KEPT = 5;
let recordedCount = 0;

/** Offers `bytes`, a recording of `frames` frames made in this page and saved as `name`, in the Example menu. */
export function keepRecording(bytes, frames, name) {
  let group = $("recorded");
  if (!group) {
    group = Object.assign(document.createElement("optgroup"), { id: "recorded", label: "Recorded here" });
    $("example").append(group);
  }
  const value = `recorded:${++recordedCount}`;
  recorded.set(value, { bytes, name });
  group.append(new Option(`${name} (${frames} frames)`, value));
  if (recorded.size > RECORDED_KEPT) {
    recorded.delete(recorded.keys().next().value);
    group.firstElementChild.remove();
  }
}

// The examples are the recordings beside the example configuration, one
// folder per input of it.
async function openExample(id) {
  const response = await fetch(`/examples/${encodeURIComponent(id)}/recording.frames`);
  if (!response.ok) throw new Error(`example ${id}: no recording (${response.status})`);
  openRecording(new Uint8Array(await response.arrayBuffer()), `example ${id}`);
}

/** `exampleIds`: the ids of the example configuration's inputs. */
export function initReplay(exampleIds) {
  $("recording-file").addEventListener("change", guard(async (event) => {
    const file = event.target.files[0];
    event.target.value = "";
    if (file) openRecording(new Uint8Array(await file.arrayBuffer()), file.name);
  }));
  const examples = $("example");
  $("examples").append(...exampleIds.map((id) => new Option(id, id)));
  examples.addEventListener("change", guard(async () => {
    const id = examples.value;
    examples.value = "";
    if (recorded.has(id)) openRecording(recorded.get(id).bytes, recorded.get(id).name);
    else if (id) await openExample(id);
  }));
  $("play").addEventListener("click", guard(togglePlay));
  $("step").addEventListener("click", guard(() => {
    stopReplay();
    stepOnce();
  }));
  $("to-end").addEventListener("click", guard(toEnd));
}
