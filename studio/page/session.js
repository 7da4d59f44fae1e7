// One run of frames through a tracker, live or replayed: the events, the
// hold state of each input, the calibration moment, and the log of what
// happened, in the lines `tova replay` prints, so a page's log and the
// tool's output can be compared line for line.

// Until the tracker reports its calibration status (tracker.status()), the
// moment of calibration is read from a second tracker whose only input is
// reached by any tracked frame: the library evaluates no input before it has
// calibrated and evaluates them on the frame that completes calibration, so
// this input fires exactly then.
const CALIBRATION_PROBE = {
  schema_version: 2,
  inputs: [{
    id: "calibrated", name: "Fires when the tracker has calibrated", action: "calibrated",
    steps: [{ id: "any", constraints: [
      { id: "anywhere", landmark: "left_shoulder", cell: [-9, -9, 27, 27], type: "required", priority: "high" }] }],
  }],
};

/** `t` as the tool's time column: right-aligned in 8, then " ms  ". */
export const at = (t) => `${String(t).padStart(8)} ms  `;

const plural = (count, word) => `${count} ${word}${count === 1 ? "" : "s"}`;

export class Session {
  /** A session over a new tracker of `config` (JSON text); throws the library's TovaError. */
  constructor(tova, config) {
    this.tova = tova;
    this.tracker = new tova.Tracker(config);
    this.probe = typeof this.tracker.status === "function" ? null : new tova.Tracker(CALIBRATION_PROBE);
    this.#adopt(config);
  }

  #adopt(config) {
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
    this.probe?.reset({ recalibrate: true });
    this.lines = [];
    this.marks = [];
    this.holds = this.ids.map(() => false);
    this.calibratedAt = null;
    this.frames = 0;
    this.events = 0;
    this.rejected = 0;
    this.packet = null;
  }

  /** Whether the tracker has calibrated, from its status when it reports one. */
  #calibrated(packet) {
    if (this.probe === null) return this.tracker.status().calibrated;
    try {
      return this.probe.update(packet).length > 0;
    } catch (error) {
      if (!(error instanceof this.tova.TovaError)) throw error;
      return false;
    }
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
    } catch (error) {
      if (!(error instanceof this.tova.TovaError)) throw error;
      this.rejected += 1;
      this.#log(t, "rejected", `rejected  frame ${this.frames}: ${error.message}`);
    }
    if (this.calibratedAt === null && this.#calibrated(packet)) {
      this.calibratedAt = t;
      this.#log(t, "calibrated", "calibrated");
    }
    for (const { id, action } of events) {
      this.events += 1;
      this.#log(t, "event", `event     ${id}  "${action}"`);
    }
    this.ids.forEach((id, index) => {
      const now = this.tracker.active(index);
      if (now !== this.holds[index]) this.#log(t, now ? "holding" : "released", `${now ? "holding  " : "released "} ${id}`);
      this.holds[index] = now;
    });
    return events;
  }

  #log(t, kind, text) {
    this.lines.push(at(t) + text);
    this.marks.push({ t, kind });
  }

  /** Frees the trackers; the session is unusable afterwards. */
  dispose() {
    this.tracker.dispose();
    this.probe?.dispose();
  }

  /** The tool's closing line for the frames fed so far. */
  summary() {
    const parts = [plural(this.frames, "frame"), plural(this.events, "event")];
    if (this.rejected > 0) parts.push(`${this.rejected} rejected (invalid header)`);
    return parts.join(", ");
  }
}
