// The object loadTova() resolves to: every named export of the package
// (lib/exports.js) plus a Tracker, check(), propose(), the web Player and
// the replay driver bound to the instantiated module, with its key table and
// limits.
import * as shared from "./exports.js";
import { checkFunction } from "./check.js";
import { proposeFunction } from "./propose.js";
import { replayClass } from "./replay.js";
import { keyTable, limits, playerClass } from "./play.js";
import { trackerClass } from "./tracker.js";

export function api(module) {
  const Tracker = trackerClass(module); // checks the module's interface first
  const keys = keyTable(module);
  return Object.freeze({ ...shared, Tracker, check: checkFunction(module),
    propose: proposeFunction(module), Player: playerClass(module, keys),
    Replay: replayClass(module), keys, limits: limits(module) });
}
