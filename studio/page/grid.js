// The body grid and an input's zones as the tracker reports them, ready to
// draw: the library maps between grid and image and says which zone tests
// which landmark in which cell; nothing here knows the grid's formula.
// Image points are normalised (0..1, un-mirrored).

// More grid lines than this across the image would fill it.
const MAX_LINES = 200;

/** The zones of input `index` (tracker.zones), [] when there is none. */
export function zonesOf(tracker, index) {
  return Number.isInteger(index) && index >= 0 ? tracker.zones(index) : [];
}

/**
 * Whether the landmark `zone` tests is in it after the latest frame, by the
 * edge rule the zone carries ("[)": left edge in, right edge out; "(]" the
 * other way round, as a mirrored matcher reads it; top in, bottom out).
 */
export function zoneReached(tracker, zone) {
  if (zone.corners === null) return false;
  const at = tracker.coordinate(zone.landmark, "image");
  const g = at && tracker.imageToGrid(at.x, at.y, { calibrated: zone.frame === "calibrated" });
  if (!g) return false;
  const [x, y, width, height] = zone.cell;
  const alongX = zone.x_edges === "(]" ? g.x > x && g.x <= x + width : g.x >= x && g.x < x + width;
  return alongX && g.y >= y && g.y < y + height;
}

/**
 * The grid's lines over the image, as [[from, to], ...] image points: every
 * whole grid x and y that crosses the image, in the calibrated grid or with
 * `calibrated` false the live one; null while that grid is not valid.
 */
export function gridLines(tracker, calibrated) {
  const corners = [[0, 0], [1, 0], [1, 1], [0, 1]].map(([x, y]) => tracker.imageToGrid(x, y, { calibrated }));
  if (corners.some((g) => g === null)) return null;
  const range = (axis) => [Math.floor(Math.min(...corners.map((g) => g[axis]))),
    Math.ceil(Math.max(...corners.map((g) => g[axis])))];
  const [xFrom, xTo] = range("x");
  const [yFrom, yTo] = range("y");
  // A person far too small to track gives a grid finer than a pixel: none is drawn.
  if (xTo - xFrom > MAX_LINES || yTo - yFrom > MAX_LINES) return [];
  const point = (gx, gy) => tracker.gridToImage(gx, gy, { calibrated });
  const lines = [];
  for (let gx = xFrom; gx <= xTo; ++gx) lines.push([point(gx, yFrom), point(gx, yTo)]);
  for (let gy = yFrom; gy <= yTo; ++gy) lines.push([point(xFrom, gy), point(xTo, gy)]);
  return lines.filter(([from, to]) => from !== null && to !== null);
}
