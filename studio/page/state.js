// The page's shared state: what is shown (idle, live or replay), the frames
// of a replay, the camera's loop, and the objects every panel reaches (the
// package, the session, the editor). Panels change it and call
// `page.render()`; only main.js assigns `page`'s fields.

export const $ = (id) => document.getElementById(id);

export const state = {
  mode: "idle",            // "idle", "live" or "replay"
  fixedStep: null,         // ms between live frames' times (?step=MS), or null for the wall clock
  image: null,             // the camera image last detected on
  trails: new Map(),       // landmark name → recent {x, y}
  recording: null,         // packets recorded so far, or null
  detector: null,          // the detector (detector.js), made when the camera first starts
  mainThreadDetector: false, // detect on the page's own thread instead of a worker (?detector=main)
  captured: null,          // the latest live packet's frame: {timestampMs, wallMs: when the camera captured it (ms since 1970), clock: where that time came from}
  stream: null,
  fps: 0,
  gapMs: 0,                // the latest gap between live frames, ms
  run: 0,                  // number of the latest camera loop
  packets: [],             // the replayed recording
  index: 0,                // packets replayed so far
  playing: false, timer: 0,
  marks: [],               // timeline marks of the whole recording, {t, kind, label} (and an event's action)
  liveStart: null,         // time of the first live frame, ms
  span: null,              // the replay's span selected to propose from, {from, to} in ms
  fault: null,             // the configuration fault shown, {path, hint, line, column}
  pending: null,           // once the next configuration loads: {select: id, atMs} to select and replay up to
};

export const page = {
  tova: null,
  session: null,
  editor: null,
  /** Draws every panel from the state. */
  render() {},
  /** Shows an error that a page action raised. */
  fail(error) { console.error(error); },
};

/** The input selected in the Input menu, as parsed from the configuration, or null. */
export function selectedInput() {
  return page.session.config.inputs[Number($("input").value)] ?? null;
}

/** Offers `data` (a string or bytes) to the user as a downloaded file named `name`. */
export function download(data, name, type) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([data], { type }));
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10_000);
}

/** `ms` as seconds for people: "1.88 s". */
export const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`;

/** `action` for an event listener: whatever it throws or rejects with is shown, never lost in the console. */
export function guard(action) {
  return (...args) => {
    try {
      const result = action(...args);
      if (result instanceof Promise) result.catch((error) => page.fail(error));
    } catch (error) {
      page.fail(error);
    }
  };
}
