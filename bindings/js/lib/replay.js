// tova.Replay: the replay driver of `tova replay` over a tracker, so a host
// that feeds frames one by one logs them in the tool's lines, word for word:
// calibration, events, holds, gaps between frames, refused packets, the
// explained input's matchers and the closing count. The inspection library
// formats every line; this file only hands frames over and reads them back.
import { configurationRoom, outOfMemory, withBuffers } from "./module.js";
import { describe } from "./names.js";
import { readLines, trackerInternals } from "./tracker.js";

// Replays dropped without dispose() give their driver back.
const finalizer = new FinalizationRegistry(({ module, handle }) => module._tova_inspect_replay_destroy(handle));

/** The Replay class over an instantiated module: new tova.Replay(tracker, {explain}). */
export function replayClass(module) {
  return class Replay {
    #tracker; // held so that the tracker the driver reads is not collected first
    #internals;
    #handle = 0;
    #generation;
    #token = {};

    /**
     * A replay of the frames fed from now on through `tracker`, which must
     * stay undisposed while the replay is used. `explain`: the index of an
     * input whose matchers are logged as `--explain` does, or null.
     */
    constructor(tracker, { explain = null } = {}) {
      const internals = trackerInternals.get(tracker);
      if (internals === undefined) throw new TypeError(`a Replay replays through a Tracker, not ${describe(tracker)}`);
      if (explain !== null && !Number.isInteger(explain)) {
        throw new TypeError(`explain is an input index or null, not ${describe(explain)}`);
      }
      const tracked = internals.handle();
      const inputs = module._tova_inspect_input_count(tracked);
      if (explain !== null && (explain < 0 || explain >= inputs)) {
        throw new RangeError(`input index ${explain} is outside 0..${inputs - 1}`);
      }
      const handle = withBuffers(module, [], configurationRoom(0),
        () => module._tova_inspect_replay_create(tracked, 0, explain ?? -1));
      if (handle === 0) throw outOfMemory();
      this.#tracker = tracker;
      this.#internals = internals;
      this.#handle = handle;
      this.#generation = internals.generation();
      finalizer.register(this, { module, handle }, this.#token);
    }

    #live() {
      if (this.#handle === 0) throw new TypeError("the replay is disposed");
      // Its counts and inputs are those of the configuration it started with.
      if (this.#generation !== this.#internals.generation()) {
        throw new TypeError("the tracker loaded another configuration: start a new Replay");
      }
      return this.#handle;
    }

    get disposed() {
      return this.#handle === 0;
    }

    /**
     * Hands one frame (a Packet or 2096 bytes) to the tracker and returns
     * {events, lines, refused}: the inputs it fired as tracker.update()
     * returns them, the lines the tool prints for it, and
     * whether the library refused the packet (no exception: its line says
     * why).
     */
    feed(packet) {
      const handle = this.#live();
      const pointer = this.#internals.put(packet);
      const count = withBuffers(module, [], configurationRoom(0), () => module._tova_inspect_replay_feed(handle, pointer));
      const lines = readLines(module, module._tova_inspect_replay_lines(handle));
      return { events: this.#internals.events(count), lines, refused: count < 0 };
    }

    /** The tool's closing line(s) for the frames fed so far. */
    end() {
      const handle = this.#live();
      return withBuffers(module, [], configurationRoom(0), () => readLines(module, module._tova_inspect_replay_end(handle)));
    }

    /** Frees the driver (the tracker stays). Repeating it does nothing. */
    dispose() {
      if (this.#handle === 0) return;
      finalizer.unregister(this.#token);
      module._tova_inspect_replay_destroy(this.#handle);
      this.#handle = 0;
    }
  };
}
