// The timeline under the view: a replay's whole recording, or the live
// session's latest moments, with its axis in seconds, calibration, events,
// holds and the span selected to propose from. The pointer over it names
// the time and the marks there; a click replays up to that moment, a drag
// selects a span; as a slider it takes the keyboard: arrows step a frame,
// Home and End go to either end, space plays and pauses.
import { $, guard, page, seconds, state } from "./state.js";
import { TIMELINE_COLOURS, drawTimeline, timelineTime, timelineX } from "./draw.js";
import { seek, stepBack, stepOnce, stopReplay, toEnd, togglePlay } from "./replay.js";

// A press that moves further than this (CSS pixels) selects a span.
const DRAG_PIXELS = 4;
let pressedAt = null;  // where a press started: {t (ms), x (CSS pixels)}

// Live, the timeline shows the latest this many ms, so that marks stay
// readable however long the camera runs.
const LIVE_SHOWN_MS = 30_000;

// The span of time the timeline shows, the moment its axis counts from, and its marks.
function extent() {
  if (state.mode === "replay") {
    const start = state.packets[0]?.timestampMs ?? 0;
    return { start, origin: start, end: state.packets.at(-1)?.timestampMs ?? 0, marks: state.marks };
  }
  if (state.mode === "live" && state.liveStart !== null) {
    const end = page.session.packet?.timestampMs ?? state.liveStart;
    return { start: Math.max(state.liveStart, end - LIVE_SHOWN_MS), origin: state.liveStart, end, marks: page.session.marks };
  }
  return { start: 0, origin: 0, end: 0, marks: [] };
}

export function renderTimeline() {
  const canvas = $("timeline");
  const scale = window.devicePixelRatio || 1;
  const width = Math.round(canvas.clientWidth * scale);
  const height = Math.round(canvas.clientHeight * scale);
  if (canvas.width !== width || canvas.height !== height) Object.assign(canvas, { width, height });
  const { start, origin, end, marks } = extent();
  const now = page.session.packet?.timestampMs ?? null;
  drawTimeline(canvas.getContext("2d"), { start, origin, end, marks, now, span: state.span, scale });
  const replaying = state.mode === "replay" && state.packets.length > 0;
  canvas.tabIndex = replaying ? 0 : -1;
  canvas.setAttribute("aria-disabled", String(!replaying));
  canvas.setAttribute("aria-valuemin", "0");
  canvas.setAttribute("aria-valuemax", String(state.packets.length));
  canvas.setAttribute("aria-valuenow", String(state.index));
  canvas.setAttribute("aria-valuetext", replaying
    ? `${seconds((now ?? start) - start)} of ${seconds(end - start)}, frame ${state.index} of ${state.packets.length}` : "no recording");
}

// The recording's time under the pointer.
function timeAt(event) {
  const box = $("timeline").getBoundingClientRect();
  const { start, end } = extent();
  return timelineTime(box.width, start, end, event.clientX - box.left);
}

function onKey(event) {
  if (state.mode !== "replay" || state.packets.length === 0) return;
  const actions = {
    ArrowRight: () => { stopReplay(); stepOnce(); },
    ArrowLeft: () => { stopReplay(); stepBack(); },
    Home: () => { stopReplay(); seek(0); },
    End: toEnd,
    " ": togglePlay,
  };
  const action = actions[event.key];
  if (!action) return;
  event.preventDefault();
  action();
}

export function initTimeline() {
  const canvas = $("timeline");
  for (const swatch of document.querySelectorAll("[data-mark]")) {
    swatch.style.setProperty("--swatch", TIMELINE_COLOURS[swatch.dataset.mark]);
  }
  canvas.addEventListener("pointerdown", guard((event) => {
    if (state.mode !== "replay" || state.packets.length === 0) return;
    pressedAt = { t: timeAt(event), x: event.clientX };
  }));
  canvas.addEventListener("pointerup", guard((event) => {
    if (pressedAt === null) return;
    const [from, to] = [pressedAt.t, timeAt(event)].sort((a, b) => a - b);
    const dragged = Math.abs(event.clientX - pressedAt.x) > DRAG_PIXELS;
    pressedAt = null;
    if (dragged) {
      state.span = { from, to };
      $("propose").disabled = false;
      page.render();
      return;
    }
    state.span = null;
    $("propose").disabled = true;
    stopReplay();
    const index = state.packets.findIndex((packet) => packet.timestampMs > to);
    seek(index < 0 ? state.packets.length : index);
  }));
  canvas.addEventListener("keydown", guard(onKey));
  // Under the pointer: the time, and the marks within a few pixels of it.
  canvas.addEventListener("pointermove", guard((event) => {
    const { start, origin, end, marks } = extent();
    if (end <= start) return;
    const width = canvas.getBoundingClientRect().width;
    const t = timeAt(event);
    const near = marks.filter((mark) => mark.t >= start
      && Math.abs(timelineX(width, start, end, mark.t) - timelineX(width, start, end, t)) <= DRAG_PIXELS);
    canvas.title = [seconds(t - origin), ...near.map((mark) => (mark.label ? `${mark.kind} ${mark.label}` : mark.kind))].join(" · ");
  }));
  // The canvas follows its box's size; the box follows the window, never the content.
  new ResizeObserver(guard(renderTimeline)).observe(canvas);
}
