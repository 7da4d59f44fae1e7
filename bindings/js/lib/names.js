// Names the package accepts in place of numbers: body and hand landmarks,
// coordinate spaces and hand sides, and the lookup that turns either form
// into the library's index. Landmark names come from the library's own
// tables (dist/landmarks.js, written when the module is built).
import { BODY_LANDMARKS, HAND_LANDMARK_NAMES } from "../dist/landmarks.js";

export { BODY_LANDMARKS, HAND_LANDMARK_NAMES };

/** Body landmark 33: the head, derived by the tracker from the ears or nose. */
export const HEAD = 33;
/** Body landmarks a packet carries (0..32); the head is derived. */
export const POSE_LANDMARKS = 33;
/** Landmarks of one hand: 0 the wrist, then four per finger, base to tip. */
export const HAND_LANDMARKS = 21;

/** Coordinate spaces of the landmark queries. */
export const SPACES = Object.freeze({ image: 0, world: 1, world_y_up: 2 });

/** Hand sides of handCoordinate: the person's own left and right. */
export const SIDES = Object.freeze({ left: 0, right: 1 });

// The index of `value`, a name of `names` or an integer 0..count-1. A value
// of another type is a TypeError; an unknown name or an index out of range a
// RangeError, both thrown before anything reaches the module.
function lookup(value, names, count, what) {
  if (typeof value === "string") {
    if (Object.hasOwn(names, value)) return names[value];
    throw new RangeError(`Unknown ${what}: ${value}`);
  }
  if (typeof value !== "number" || !Number.isInteger(value)) {
    throw new TypeError(`${what} must be a name or an integer index, not ${describe(value)}`);
  }
  if (value < 0 || value >= count) throw new RangeError(`${what} index ${value} is outside 0..${count - 1}`);
  return value;
}

export function describe(value) {
  if (value === null) return "null";
  if (Array.isArray(value)) return "an array";
  return typeof value === "object" ? `an object (${value.constructor?.name ?? "Object"})` : `${typeof value} ${String(value)}`;
}

export const bodyIndex = (landmark) => lookup(landmark, BODY_LANDMARKS, HEAD + 1, "landmark");
export const handIndex = (landmark) => lookup(landmark, HAND_LANDMARK_NAMES, HAND_LANDMARKS, "hand landmark");
export const sideIndex = (side) => lookup(side, SIDES, 2, "hand side");
export const spaceIndex = (space) => lookup(space, SPACES, 3, "coordinate space");
