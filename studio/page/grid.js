// The body grid in image terms: where a grid position lies in the image
// and back, and the zones of an input. Pure functions, no page state.
//
// A body frame is {centre: {x, y}, axis: {x, y}, unit} as the tracker
// reports it: centre and unit in aspect-corrected image units (x times the
// image's width / height, so one unit is one image height), axis the unit
// vector from the right shoulder towards the left one. The shoulder midpoint
// is grid (4.5, 3.5); grid y is perpendicular to the axis, downwards for
// level shoulders. Image points here are normalised (0..1, un-mirrored).

export const GRID_CENTRE = { x: 4.5, y: 3.5 };
export const GRID_MIN = -9;
export const GRID_MAX = 18;

/** The normalised image point of grid position (gx, gy) in `frame`. */
export function gridToImage(frame, aspect, gx, gy) {
  const u = (gx - GRID_CENTRE.x) * frame.unit;
  const v = (gy - GRID_CENTRE.y) * frame.unit;
  const x = frame.centre.x + u * frame.axis.x - v * frame.axis.y;
  const y = frame.centre.y + u * frame.axis.y + v * frame.axis.x;
  return { x: x / aspect, y };
}

/** The grid position of normalised image point (x, y) in `frame`. */
export function imageToGrid(frame, aspect, x, y) {
  const dx = x * aspect - frame.centre.x;
  const dy = y - frame.centre.y;
  return {
    x: (dx * frame.axis.x + dy * frame.axis.y) / frame.unit + GRID_CENTRE.x,
    y: (dy * frame.axis.x - dx * frame.axis.y) / frame.unit + GRID_CENTRE.y,
  };
}

/** A cell as [x, y, width, height] ([x, y] is one unit square). */
export function cellBox(cell) {
  const [x, y, width = 1, height = 1] = cell;
  return [x, y, width, height];
}

/** The cell a mirrored input tests: the grid flipped about x = 4.5. */
export function mirrorCell(cell) {
  const [x, y, width, height] = cellBox(cell);
  return [9 - x - width, y, width, height];
}

/** The landmark a mirrored input reads in place of `name`. */
export function mirrorLandmark(name) {
  if (name.startsWith("left_")) return `right_${name.slice(5)}`;
  if (name.startsWith("right_")) return `left_${name.slice(6)}`;
  return name;
}

/** Whether grid point `g` is in `cell`: left and top edges in, right and bottom out. */
export function inCell(cell, g) {
  const [x, y, width, height] = cellBox(cell);
  return g.x >= x && g.x < x + width && g.y >= y && g.y < y + height;
}

/** The four image corners of a cell, clockwise from its top-left. */
export function cellCorners(frame, aspect, cell) {
  const [x, y, width, height] = cellBox(cell);
  return [[x, y], [x + width, y], [x + width, y + height], [x, y + height]]
    .map(([gx, gy]) => gridToImage(frame, aspect, gx, gy));
}

/**
 * The zones of input `input` of a parsed configuration, as
 * [{id, step, landmark, type, cell, mirrored}]: the input-level
 * constraints (step null), then each step's; a mirrored input adds each
 * zone's mirror image with the partner landmark.
 */
export function inputZones(input) {
  if (!input) return [];
  const zones = [];
  const add = (constraint, step) => {
    zones.push({ id: constraint.id, step, landmark: constraint.landmark, type: constraint.type,
      cell: cellBox(constraint.cell), mirrored: false });
    if (input.mirror) {
      zones.push({ id: constraint.id, step, landmark: mirrorLandmark(constraint.landmark), type: constraint.type,
        cell: mirrorCell(constraint.cell), mirrored: true });
    }
  };
  for (const constraint of input.constraints ?? []) add(constraint, null);
  for (const step of input.steps ?? []) for (const constraint of step.constraints ?? []) add(constraint, step.id);
  return zones;
}
