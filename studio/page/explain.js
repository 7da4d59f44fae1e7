// Words for what the tracker reports: what a person in front of the camera
// can do about a calibration status, and one line per matcher of the
// selected input. Pure functions over the objects of tracker.status() and
// tracker.matchers(index).

/** What the person can do about `status` ({reason, ...}), in a few words. */
export function advice(status) {
  switch (status.reason) {
    case "no_frame": return "no frame yet";
    case "repeated": return "frame times or numbers are not growing";
    case "aspect": return "the image's aspect ratio is not a camera's";
    case "shoulder_unusable":
      return status.off_image ? `${status.shoulder} shoulder outside the image: step back into view`
        : `${status.shoulder} shoulder not visible`;
    case "shoulders_close": return "shoulders too close together: face the camera, or come closer";
    case "shoulders_swapped": return "the image looks mirrored";
    case "moving": return "stand still";
    case "collecting": return `stand still: ${calibrationProgress(status).text}`;
    default: return status.text;
  }
}

/**
 * How far a still stance is collected, counting what calibration still
 * waits for: {fraction (0..1), text}, by still frames when they lag behind
 * the time (a slow camera), else by time; null unless `status` is collecting.
 */
export function calibrationProgress(status) {
  if (status.reason !== "collecting") return null;
  const time = Math.min(status.collected_ms / status.needed_ms, 1);
  const frames = Math.min(status.frames / status.frames_needed, 1);
  if (frames < time) return { fraction: frames, text: `${status.frames} of ${status.frames_needed} still frames` };
  return { fraction: time, text: `${Math.min(status.collected_ms, status.needed_ms)} of ${status.needed_ms} ms` };
}

/**
 * One matcher as a line: its state, what ended its last attempt, the
 * constraints reached, and where the step's landmarks are in the grid.
 */
export function explainMatcher(view) {
  const parts = [];
  if (view.cooling_down_until_ms !== null) parts.push(`cooling down until ${view.cooling_down_until_ms} ms`);
  if (view.state === "running") {
    parts.push(`running step ${view.step}/${view.steps} "${view.step_id}" since ${view.started_at_ms} ms`);
  } else {
    parts.push(view.state === "waiting_for_release" ? "waiting for release" : "armed");
  }
  if (view.aborted) parts.push("aborted");
  if (view.ended !== null) parts.push(`last attempt ended: ${view.ended.replaceAll("_", " ")}${view.ended_by ? ` (${view.ended_by})` : ""}`);
  if (view.state === "running" && !view.fingers_ok) parts.push("finger conditions not held");
  if (view.reached.length > 0) parts.push(`reached ${view.reached.join(" ")}`);
  if (view.step_complete_since_ms !== null) parts.push(`step complete since ${view.step_complete_since_ms} ms`);
  for (const trigger of view.triggers) parts.push(`trigger ${trigger}`);
  if (view.holding) parts.push("holding");
  const positions = view.positions.map((p) => `${p.landmark} (${p.x === null ? "not usable" : `${p.x.toFixed(2)}, ${p.y.toFixed(2)}`})`);
  return `${view.matcher}: ${parts.join(", ")}${positions.length > 0 ? `\n  ${positions.join(", ")}` : ""}`;
}

/**
 * Frames further apart than the library's continuity limit (`limitMs`, the
 * module's tova.limits.continuityMs) stop every gesture: what to say about
 * two frame times, as `tova replay` says it, or null when they are close
 * enough (or not in order).
 */
export function frameGap(previousMs, currentMs, limitMs) {
  if (previousMs === null || currentMs === null) return null;
  const apart = currentMs - previousMs;
  return apart > limitMs ? `frames ${apart} ms apart: gestures need a frame at least every ${limitMs} ms` : null;
}
