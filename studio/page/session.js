// One run of frames through a tracker, live or replayed: the events, the
// hold state of each input, the calibration moment, and the log of what
// happened, in the lines `tova replay` prints, so a page's log and the
// tool's output can be compared line for line.

/** `t` as the tool's time column: right-aligned in 8, then " ms  ". */
export const at = (t) => `${String(t).padStart(8)} ms  `;

const plural = (count, word) => `${count} ${word}${count === 1 ? "" : "s"}`;

export class Session {
  /** A session over a new tracker of `config` (JSON text); throws the library's TovaError. */
  constructor(tova, config) {
    this.tova = tova;
    this.tracker = new tova.Tracker(config);
    this.#adopt(config);
  }

  #adopt(config) {
    this.text = config;  // the configuration as given, for sessions of their own
    this.config = JSON.parse(config);
    this.ids = this.config.inputs.map((input) => input.id);
    this.restart();
  }

  /** Loads a new configuration; on failure (TovaError) nothing changes. */
  load(config) {
    this.tracker.load(config);
    this.#adopt(config);
  }

  /** Forgets everything: calibration, frame order, the log and the counts. */
  restart() {
    this.tracker.reset({ recalibrate: true });
    this.lines = [];
    this.marks = [];
    this.holds = this.ids.map(() => false);
    this.calibratedAt = null;
    this.frames = 0;
    this.events = 0;
    this.rejected = 0;
    this.packet = null;
    this.status = this.tracker.status();
    this.waiting = this.status; // the latest status before calibration that is not a repeated frame
    this.problem = null;        // the latest of those that is not the ordinary collecting
    this.lastWaiting = "";      // what makes two waiting lines the same
  }

  /**
   * Hands one packet to the tracker and logs what happened. Returns the
   * events [{index, id, action}] it fired.
   */
  feed(packet) {
    const t = packet.timestampMs;
    this.frames += 1;
    this.packet = packet;
    let events = [];
    try {
      events = this.tracker.update(packet);
      // A refused packet leaves the status of the frame before it.
      this.status = this.tracker.status();
      if (this.calibratedAt === null) this.#calibration(t, this.status);
    } catch (error) {
      if (!(error instanceof this.tova.TovaError)) throw error;
      this.rejected += 1;
      this.#log(t, "rejected", `rejected  frame ${this.frames}: ${error.message}`);
    }
    for (const { id, action } of events) {
      this.events += 1;
      this.#log(t, "event", `event     ${id}  "${action}"`, id);
    }
    this.ids.forEach((id, index) => {
      const now = this.tracker.active(index);
      if (now !== this.holds[index]) this.#log(t, now ? "holding" : "released", `${now ? "holding  " : "released "} ${id}`, id);
      this.holds[index] = now;
    });
    return events;
  }

  // Why calibration waits, once per change of reason (or of the shoulder at
  // fault), as `tova replay` says it; the ordinary collection of a still
  // stance is left out, the calibrated line follows it.
  #calibration(t, status) {
    if (status.calibrated) {
      this.calibratedAt = t;
      this.#log(t, "calibrated", "calibrated");
      return;
    }
    if (status.reason !== "repeated") this.waiting = status;
    if (status.reason === "collecting") return;
    this.problem = status;
    const key = `${status.reason} ${status.shoulder ?? ""} ${status.off_image ?? ""}`;
    if (key === this.lastWaiting) return;
    this.lastWaiting = key;
    this.#log(t, "waiting", `waiting for calibration: ${status.text}`);
  }

  // `label`: the input an event or hold belongs to.
  #log(t, kind, text, label = null) {
    this.lines.push(at(t) + text);
    this.marks.push({ t, kind, label });
  }

  /** Frees the tracker; the session is unusable afterwards. */
  dispose() {
    this.tracker.dispose();
  }

  /** The tool's closing line for the frames fed so far. */
  summary() {
    const parts = [plural(this.frames, "frame"), plural(this.events, "event")];
    if (this.rejected > 0) parts.push(`${this.rejected} rejected (invalid header)`);
    let line = parts.join(", ");
    if (this.calibratedAt === null && this.frames > this.rejected) {
      line += `, not calibrated: ${this.waiting.text}`;
      if (this.problem && this.problem.reason !== this.waiting.reason) line += ` (last problem: ${this.problem.text})`;
    }
    return line;
  }
}
