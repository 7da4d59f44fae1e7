// The web player: what `tova play` does with a tracker's results, in a page.
// Each frame goes through the tracker and the module's play session
// (play/exports.hpp), which returns the frame's timeline, the objects
// `tova play --json` prints; the keys of that timeline become KeyboardEvents
// on a target. Under node, or with `target: null`, only the timeline is made.
import { TovaError, configurationRoom, outOfMemory, readAnswer, textBytes, withBuffers } from "./module.js";
import { describe } from "./names.js";
import { trackerInternals } from "./tracker.js";

const MODIFIERS = { Control: "ctrlKey", Shift: "shiftKey", Alt: "altKey", Meta: "metaKey" };

/** The virtual-key table of the module: [{code, name, key, domCode}], frozen. */
export function keyTable(module) {
  const keys = withBuffers(module, [], configurationRoom(0), () => readAnswer(module, module._tova_play_keys()));
  return Object.freeze(keys.map(({ code, name, key, dom_code: domCode }) => Object.freeze({ code, name, key, domCode })));
}

/** The library's limits: {continuityMs}, the longest gap between frames (ms) for which a gesture goes on. */
export function limits(module) {
  const answer = withBuffers(module, [], configurationRoom(0), () => readAnswer(module, module._tova_play_limits()));
  return Object.freeze({ continuityMs: answer.continuity_ms });
}

// Where a key event goes when no target was given: the focused element, as
// for a real keyboard, so listeners on it, the document and the window hear it.
function focused() {
  const document = globalThis.document;
  return document ? document.activeElement ?? document.body ?? document : null;
}

/**
 * The Player class over an instantiated module: new tova.Player(tracker,
 * {target, stallMs, onTimeline, releaseOnHide}).
 */
export function playerClass(module, keys) {
  const byCode = new Map(keys.map((key) => [key.code, key]));

  return class Player {
    #tracker;
    #internals;
    #session = 0;
    #generation = -1;
    #target;
    #stallMs;
    #onTimeline;
    #down = new Set(); // virtual-key codes down, as dispatched
    #timer = null;
    #hide = null;

    constructor(tracker, { target, stallMs = 500, onTimeline = null, releaseOnHide = true } = {}) {
      const internals = trackerInternals.get(tracker);
      if (internals === undefined) throw new TypeError(`a Player plays a Tracker, not ${describe(tracker)}`);
      if (!Number.isSafeInteger(stallMs) || stallMs < 1) {
        throw new RangeError(`stallMs is a whole number of ms above 0, not ${describe(stallMs)}`);
      }
      if (target !== undefined && target !== null && typeof target.dispatchEvent !== "function") {
        throw new TypeError(`a target is an EventTarget (the window, an element) or null, not ${describe(target)}`);
      }
      if (onTimeline !== null && typeof onTimeline !== "function") {
        throw new TypeError(`onTimeline is a function, not ${describe(onTimeline)}`);
      }
      this.#tracker = tracker;
      this.#internals = internals;
      this.#target = target;
      this.#stallMs = stallMs;
      this.#onTimeline = onTimeline;
      this.#open();
      const document = globalThis.document;
      if (releaseOnHide && document && typeof globalThis.addEventListener === "function") {
        // A game left in the background must not keep keys down.
        this.#hide = (event) => {
          if (this.#session !== 0 && (event.type === "pagehide" || document.visibilityState === "hidden")) {
            this.releaseAll("page hidden");
          }
        };
        document.addEventListener("visibilitychange", this.#hide);
        globalThis.addEventListener("pagehide", this.#hide);
      }
    }

    #open() {
      const handle = this.#internals.handle();
      const session = withBuffers(module, [], configurationRoom(0), () => module._tova_play_create(handle));
      if (session === 0) throw outOfMemory();
      this.#session = session;
      this.#generation = this.#internals.generation();
    }

    #live() {
      if (this.#session === 0) throw new TypeError("the player is disposed");
      return this.#session;
    }

    get disposed() {
      return this.#session === 0;
    }

    /** The virtual-key codes that are down, in no particular order. */
    get keysDown() {
      return [...this.#down];
    }

    /**
     * Hands one frame (a Packet or 2096 bytes) to the tracker and plays it:
     * returns the frame's timeline, [{t_ms, kind, ...}] as `tova play --json`
     * prints it, and dispatches its keys. A packet the library refuses is no
     * exception here: its timeline says "refused" and every key goes up.
     */
    update(packet) {
      const session = this.#live();
      const entries = [];
      if (this.#generation !== this.#internals.generation()) {
        // The tracker loaded another configuration: the keys of the old one go up.
        entries.push(...this.#release(session, "configuration reloaded", 0));
        module._tova_play_destroy(session);
        this.#session = 0;
        this.#open();
      }
      let count;
      try {
        count = this.#tracker.update(packet).length;
      } catch (error) {
        if (!(error instanceof TovaError)) throw error;
        count = -1;
      }
      const handle = this.#internals.handle();
      const pointer = this.#internals.packet();
      entries.push(...this.#answer(() =>
        module._tova_play_frame(this.#session, handle, pointer, count, BigInt(this.#stallMs))));
      this.#play(entries);
      this.#watchStall();
      return entries;
    }

    /**
     * Every key up, the latest pressed first, with a "release" entry naming
     * `reason`; returns that timeline ([] when no key was down).
     */
    releaseAll(reason = "released") {
      const entries = this.#release(this.#live(), reason, 0);
      this.#play(entries);
      return entries;
    }

    /** {t_ms, kind: "end", frames, events} of the frames played so far. */
    end() {
      const session = this.#live();
      return this.#answer(() => module._tova_play_end(session));
    }

    /** Releases every key, stops listening to the page and frees the session. Repeating it does nothing. */
    dispose() {
      if (this.#session === 0) return;
      this.releaseAll("disposed");
      clearTimeout(this.#timer);
      if (this.#hide) {
        globalThis.document.removeEventListener("visibilitychange", this.#hide);
        globalThis.removeEventListener("pagehide", this.#hide);
      }
      module._tova_play_destroy(this.#session);
      this.#session = 0;
    }

    #release(session, reason, afterMs) {
      const why = textBytes(reason, "a release reason");
      return withBuffers(module, [why], configurationRoom(0),
        (pointer) => readAnswer(module, module._tova_play_release(session, pointer, BigInt(afterMs))));
    }

    #answer(call) {
      return withBuffers(module, [], configurationRoom(0), () => readAnswer(module, call()));
    }

    // No frame for stallMs of wall-clock time with a key down: the keys go
    // up, stamped as `tova play` stamps a stall.
    #watchStall() {
      clearTimeout(this.#timer);
      this.#timer = null;
      if (this.#down.size === 0) return;
      this.#timer = setTimeout(() => {
        this.#timer = null;
        if (this.#session !== 0) this.#play(this.#release(this.#session, "stall", this.#stallMs));
      }, this.#stallMs);
      this.#timer.unref?.();
    }

    #play(entries) {
      for (const entry of entries) {
        if (entry.kind === "down") {
          this.#down.add(entry.key);
          this.#key("keydown", byCode.get(entry.key), entry.key);
        } else if (entry.kind === "up") {
          this.#down.delete(entry.key);
          this.#key("keyup", byCode.get(entry.key), entry.key);
        } else if (entry.kind === "text") {
          for (const character of entry.text) {
            const typed = { key: character, domCode: "" };
            this.#key("keydown", typed, 0);
            this.#key("keyup", typed, 0);
          }
        }
      }
      if (entries.length > 0 && this.#onTimeline) this.#onTimeline(entries);
    }

    #key(type, { key, domCode }, keyCode) {
      if (this.#target === null || typeof KeyboardEvent !== "function") return;
      const target = this.#target ?? focused();
      if (!target) return;
      const init = { key, code: domCode, bubbles: true, cancelable: true, composed: true };
      for (const code of this.#down) {
        const modifier = MODIFIERS[byCode.get(code)?.key];
        if (modifier) init[modifier] = true;
      }
      const event = new KeyboardEvent(type, init);
      // The legacy codes older games read are the Windows virtual-key codes.
      Object.defineProperty(event, "keyCode", { value: keyCode });
      Object.defineProperty(event, "which", { value: keyCode });
      target.dispatchEvent(event);
    }
  };
}
