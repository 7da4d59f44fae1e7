// The status bar: what runs (live, replay with its time, idle), whether the
// tracker has calibrated and, until then, the library's advice about it,
// with a bar counting what calibration waits for; when frames come further
// apart than the library's continuity limit, the log's words for it; and a
// warning when the selected input's zones reach outside the image. One line
// of fixed height: long text is cut, its whole shown on hover.
import { $, page, seconds, selectedInput, state } from "./state.js";
import { zonesOffImage } from "./view.js";

// The library's advice ("no person in view", "left shoulder not visible",
// ...) and, after calibration, its line for a frame it could not track.
function calibrationText() {
  const { session } = page;
  const status = session.status;
  if (session.calibratedAt !== null) {
    return status.untracked === "" ? `calibrated at ${session.calibratedAt} ms`
      : `calibrated at ${session.calibratedAt} ms · ${status.advice} (${status.untracked})`;
  }
  if (status.reason === "no_frame") return status.advice;
  return `not calibrated: ${status.advice} (${status.text})`;
}

function modeText() {
  const parts = [];
  if (state.mode === "live") {
    parts.push(`live · ${page.session.frames} frames${state.fps ? ` · ${state.fps.toFixed(1)} fps` : ""}`);
    if (state.fixedStep !== null) parts.push(`fixed step ${state.fixedStep} ms`);
    if (state.recording) parts.push(`recording ${state.recording.length} frames`);
  } else if (state.mode === "replay") {
    const start = state.packets[0]?.timestampMs ?? 0;
    const now = page.session.packet?.timestampMs ?? start;
    parts.push(`replay · ${seconds(now - start)} of ${seconds((state.packets.at(-1)?.timestampMs ?? start) - start)}` +
      ` · frame ${state.index} of ${state.packets.length}`);
  } else {
    parts.push("idle");
  }
  if (state.mode !== "idle" && page.session.gap !== null) parts.push(page.session.gap);
  return parts.join(" · ");
}

function setText(element, text) {
  element.textContent = text;
  element.title = text;
}

/** Shows `text` in the status line until the next frame is shown (starting the camera, loading the models). */
export function say(text) {
  setText($("status"), text);
}

export function renderStatus() {
  const { session } = page;
  setText($("status"), `${modeText()} · ${calibrationText()}`);
  const bar = $("calibration");
  const running = state.mode !== "idle" || session.packet !== null;
  const progress = session.status.progress;
  const calibrated = session.calibratedAt !== null;
  const fraction = calibrated ? 1 : progress ?? 0;
  bar.style.visibility = running ? "visible" : "hidden";
  bar.style.setProperty("--fraction", String(fraction));
  bar.setAttribute("aria-valuenow", String(Math.round(fraction * 100)));
  const label = calibrated ? "calibrated" : progress !== null ? session.status.advice : "waiting";
  bar.setAttribute("aria-valuetext", label);
  setText($("calibration-text"), label);
  const off = zonesOffImage();
  setText($("warning"), off.length === 0 ? ""
    : `${selectedInput().id}: ${off.join(", ")} outside the image, out of reach: step back from the camera`);
}
