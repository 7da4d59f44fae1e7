// One run of frames through a tracker, live or replayed: the events, the
// hold state of each input, the calibration moment, the timeline's marks,
// and the log in the lines `tova replay` prints, which the library's replay
// driver (tova.Replay) writes, so a page's log and the tool's output are the
// same text.

export class Session {
  /** A session over a new tracker of `config` (JSON text); throws the library's TovaError. */
  constructor(tova, config) {
    this.tova = tova;
    this.tracker = new tova.Tracker(config);
    this.replay = null;
    this.#adopt(config);
  }

  #adopt(config) {
    this.text = config;  // the configuration as given, for sessions of their own
    this.config = JSON.parse(config);
    this.ids = this.tracker.inputIds();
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
    this.replay?.dispose();
    this.replay = new this.tova.Replay(this.tracker);
    this.lines = [];
    this.marks = [];
    this.holds = this.ids.map(() => false);
    this.calibratedAt = null;
    this.frames = 0;
    this.packet = null;
    this.processedAt = null; // time of the latest frame the tracker took (not refused, not repeated)
    this.gap = null;         // while frames come too far apart: the log's words for it
    this.status = this.tracker.status();
  }

  /**
   * Hands one packet to the tracker and logs what happened. Returns the
   * events [{index, id, action}] it fired.
   */
  feed(packet) {
    const t = packet.timestampMs;
    this.frames += 1;
    this.packet = packet;
    const { events, lines, refused } = this.replay.feed(packet);
    this.lines.push(...lines);
    if (refused) {
      this.marks.push({ t, kind: "rejected", label: null });
    } else {
      // A refused packet leaves the status of the frame before it.
      this.status = this.tracker.status();
      this.#continuity(t, lines);
      if (this.calibratedAt === null && this.status.calibrated) {
        this.calibratedAt = t;
        this.marks.push({ t, kind: "calibrated", label: null });
      }
    }
    for (const { id, action } of events) this.marks.push({ t, kind: "event", label: id, action });
    this.ids.forEach((id, index) => {
      const now = this.tracker.active(index);
      if (now !== this.holds[index]) this.marks.push({ t, kind: now ? "holding" : "released", label: id });
      this.holds[index] = now;
    });
    return events;
  }

  // Frames further apart than the library's continuity limit stop every
  // gesture. The driver says so once, in the first line of the frame that
  // starts such a run; that line, without its time column, stands for the
  // run until a frame comes in time.
  #continuity(t, lines) {
    if (this.status.reason === "repeated") return;
    const apart = this.processedAt !== null && t - this.processedAt > this.tova.limits.continuityMs;
    if (!apart) this.gap = null;
    else if (this.gap === null && lines.length > 0) this.gap = lines[0].replace(/^ *-?\d+ ms {2}/, "");
    this.processedAt = t;
  }

  /** Frees the tracker; the session is unusable afterwards. */
  dispose() {
    this.replay.dispose();
    this.tracker.dispose();
  }

  /** The tool's closing line for the frames fed so far. */
  summary() {
    return this.replay.end().join("\n");
  }
}
