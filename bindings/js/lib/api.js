// The object loadTova() resolves to: every named export of the package
// (lib/exports.js) plus a Tracker, check() and propose() bound to the instantiated module.
import * as shared from "./exports.js";
import { checkFunction } from "./check.js";
import { proposeFunction } from "./propose.js";
import { trackerClass } from "./tracker.js";

export function api(module) {
  return Object.freeze({ ...shared, Tracker: trackerClass(module), check: checkFunction(module),
    propose: proposeFunction(module) });
}
