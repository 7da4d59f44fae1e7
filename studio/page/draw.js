// Drawing the view: the camera image (or a dark field in replay), the body
// grid and the selected input's zones where the tracker places them, the
// landmark trails, and the skeleton and hands of the packet the tracker was
// given. Everything is drawn from normalised, un-mirrored image points; the
// `mirror` flag flips only the picture.

// Bones of the detector's 33-point body model and 21-point hand.
const BODY_BONES = [
  [0, 1], [1, 2], [2, 3], [3, 7], [0, 4], [4, 5], [5, 6], [6, 8], [9, 10],
  [11, 12], [11, 23], [12, 24], [23, 24],
  [11, 13], [13, 15], [15, 17], [15, 19], [15, 21], [17, 19],
  [12, 14], [14, 16], [16, 18], [16, 20], [16, 22], [18, 20],
  [23, 25], [25, 27], [27, 29], [29, 31], [27, 31], [24, 26], [26, 28], [28, 30], [30, 32], [28, 32],
];
const HAND_BONES = [
  [0, 1], [1, 2], [2, 3], [3, 4], [0, 5], [5, 6], [6, 7], [7, 8], [5, 9], [9, 10], [10, 11], [11, 12],
  [9, 13], [13, 14], [14, 15], [15, 16], [13, 17], [0, 17], [17, 18], [18, 19], [19, 20],
];
// Body landmarks below this visibility are neither drawn nor trailed (the
// detector still reports a guess for joints it cannot see).
export const SHOWN_VISIBILITY = 0.5;

/** Colours of the constraint types. */
export const ZONE_COLOURS = {
  required: "63, 185, 80", forbidden: "248, 81, 73", trigger: "210, 153, 34", interaction: "163, 113, 247",
};
export const GRID_COLOUR = "rgba(120, 200, 255, 0.35)";
// The image's area before anything is drawn on it (replays have no picture).
export const BACKGROUND = "#0b0c10";

/**
 * Where an image of `aspect` (width / height) sits in a view of `width` by
 * `height` pixels: as large as fits, centred, the rest left dark.
 */
export function imageRect(width, height, aspect) {
  const fitted = Math.min(width, height * aspect);
  return { x: (width - fitted) / 2, y: (height - fitted / aspect) / 2, width: fitted, height: fitted / aspect };
}

/**
 * Draws one view on `context`. `scene`: {image (drawable or null), mirror,
 * aspect, packet (or null), grid (lines [[{x, y}, {x, y}], ...] or null),
 * zones [{id, type, mirrored, corners ([[x, y] x 4] or null), lit}],
 * trails [[{x, y}, ...], ...]}.
 */
export function drawView(context, scene) {
  const { width, height } = context.canvas;
  const rect = imageRect(width, height, scene.aspect);
  const point = (p) => [rect.x + (scene.mirror ? 1 - p.x : p.x) * rect.width, rect.y + p.y * rect.height];
  context.save();
  context.fillStyle = "#000000";
  context.fillRect(0, 0, width, height);
  context.fillStyle = BACKGROUND;
  context.fillRect(rect.x, rect.y, rect.width, rect.height);
  if (scene.image) {
    if (scene.mirror) {
      context.translate(width, 0);
      context.scale(-1, 1);
    }
    context.drawImage(scene.image, rect.x, rect.y, rect.width, rect.height);
    context.setTransform(1, 0, 0, 1, 0, 0);
  }
  // Outside the image nothing is tracked: the grid and zones are cut there.
  context.beginPath();
  context.rect(rect.x, rect.y, rect.width, rect.height);
  context.clip();
  if (scene.grid) drawGrid(context, scene.grid, point);
  const placed = scene.zones.filter((zone) => zone.corners !== null);
  for (const zone of placed) drawZone(context, zone, point);
  const labels = [];
  for (const zone of placed) labelZone(context, zone, point, labels);
  for (const trail of scene.trails) drawTrail(context, trail, point);
  if (scene.packet) drawPacket(context, scene.packet, point);
  context.restore();
}

function drawGrid(context, lines, point) {
  context.lineWidth = 1;
  context.strokeStyle = GRID_COLOUR;
  context.beginPath();
  for (const [from, to] of lines) line(context, point(from), point(to));
  context.stroke();
}

const cornerPoints = (zone, point) => zone.corners.map(([x, y]) => point({ x, y }));

function drawZone(context, zone, point) {
  const colour = ZONE_COLOURS[zone.type] ?? "200, 200, 200";
  const corners = cornerPoints(zone, point);
  context.beginPath();
  corners.forEach(([x, y], i) => (i === 0 ? context.moveTo(x, y) : context.lineTo(x, y)));
  context.closePath();
  context.fillStyle = `rgba(${colour}, ${zone.lit ? 0.5 : 0.12})`;
  context.fill();
  context.setLineDash(zone.mirrored ? [6, 4] : []);
  context.lineWidth = zone.lit ? 3 : 1.5;
  context.strokeStyle = `rgba(${colour}, 0.9)`;
  context.stroke();
  context.setLineDash([]);
}

// The constraint's id at the zone's upper left corner as seen, white on a
// dark edge so that it reads on a lit zone too; moved down a line while it
// would cover a label drawn before (`labels`: their boxes, added to).
const LABEL_LINE = 15;
function labelZone(context, zone, point, labels) {
  const corners = cornerPoints(zone, point);
  context.font = "13px system-ui, sans-serif";
  const box = { x: Math.min(...corners.map(([cx]) => cx)) + 4, y: Math.min(...corners.map(([, cy]) => cy)) + 14,
    width: context.measureText(zone.id).width };
  const covers = (other) => box.x < other.x + other.width + 4 && other.x < box.x + box.width + 4 && Math.abs(box.y - other.y) < LABEL_LINE;
  while (labels.some(covers)) box.y += LABEL_LINE;
  labels.push(box);
  context.lineWidth = 3;
  context.strokeStyle = "rgba(0, 0, 0, 0.85)";
  context.strokeText(zone.id, box.x, box.y);
  context.fillStyle = "#ffffff";
  context.fillText(zone.id, box.x, box.y);
}

function drawTrail(context, trail, point) {
  for (let i = 1; i < trail.length; ++i) {
    context.strokeStyle = `rgba(255, 220, 120, ${(i / trail.length).toFixed(2)})`;
    context.lineWidth = 2;
    context.beginPath();
    line(context, point(trail[i - 1]), point(trail[i]));
    context.stroke();
  }
}

function drawPacket(context, packet, point) {
  const pose = Array.from({ length: 33 }, (_, i) => packet.pose(i));
  const shown = (p) => p.visibility >= SHOWN_VISIBILITY && !(p.x === 0 && p.y === 0);
  context.lineWidth = 2;
  context.strokeStyle = "rgba(255, 255, 255, 0.85)";
  context.beginPath();
  for (const [a, b] of BODY_BONES) if (shown(pose[a]) && shown(pose[b])) line(context, point(pose[a]), point(pose[b]));
  context.stroke();
  context.fillStyle = "#ff6b6b";
  for (const p of pose) if (shown(p)) dot(context, point(p), 3);
  for (let h = 0; h < Math.min(packet.handCount, 2); ++h) {
    const hand = Array.from({ length: 21 }, (_, j) => packet.hand(h, j));
    context.strokeStyle = "rgba(120, 255, 180, 0.9)";
    context.beginPath();
    for (const [a, b] of HAND_BONES) line(context, point(hand[a]), point(hand[b]));
    context.stroke();
  }
}

function line(context, [x0, y0], [x1, y1]) {
  context.moveTo(x0, y0);
  context.lineTo(x1, y1);
}

function dot(context, [x, y], radius) {
  context.beginPath();
  context.arc(x, y, radius, 0, 2 * Math.PI);
  context.fill();
}

// The timeline's colours, shared with its legend in index.html.
export const TIMELINE_COLOURS = {
  calibrated: "#58a6ff", event: "#f0883e", rejected: "#f85149", hold: "rgba(210, 153, 34, 0.55)",
  span: "rgba(63, 185, 80, 0.35)", axis: "#9aa0ab", now: "#ffffff",
};
// Room in CSS pixels left of the first and right of the last moment, for
// the axis's labels.
export const TIMELINE_PAD = 12;
const LABEL_LANE = 14;
const AXIS_LANE = 16;

/** The x (CSS pixels) of time `t` on a timeline `width` wide from `start` to `end` ms. */
export function timelineX(width, start, end, t) {
  return TIMELINE_PAD + ((t - start) / Math.max(end - start, 1)) * (width - 2 * TIMELINE_PAD);
}

/** The time (ms) at `x` CSS pixels on that timeline, kept within it. */
export function timelineTime(width, start, end, x) {
  const fraction = (x - TIMELINE_PAD) / Math.max(width - 2 * TIMELINE_PAD, 1);
  return Math.round(start + Math.min(Math.max(fraction, 0), 1) * (end - start));
}

// Seconds between ticks so that labels stand at least `pixels` apart.
function tickStep(durationMs, width, pixels = 70) {
  for (const step of [100, 200, 500, 1000, 2000, 5000, 10000, 30000, 60000, 300000]) {
    if ((step / Math.max(durationMs, 1)) * width >= pixels) return step;
  }
  return 600000;
}

/**
 * Draws the timeline of the moments `start` to `end` (ms) at `scale` device
 * pixels per CSS pixel: an axis in seconds from `origin` (the recording's
 * start; `start` unless the view shows only its latest part), the time
 * before calibration shaded and its moment marked, events marked and named,
 * holds as bars, the selected `span` ({from, to} or null) and the cursor at
 * `now` (or null). `marks` are the session's [{t, kind, label}].
 */
export function drawTimeline(context, { start, end, origin = start, marks, now, span, scale = 1 }) {
  const width = context.canvas.width / scale;
  const height = context.canvas.height / scale;
  context.setTransform(scale, 0, 0, scale, 0, 0);
  context.clearRect(0, 0, width, height);
  if (end <= start) return;
  const x = (t) => timelineX(width, start, end, t);
  const top = LABEL_LANE;
  const bottom = height - AXIS_LANE;
  context.fillStyle = "#2a2e37";
  context.fillRect(x(start), (top + bottom) / 2 - 2, x(end) - x(start), 4);
  const calibrated = marks.find((mark) => mark.kind === "calibrated");
  context.fillStyle = "rgba(88, 166, 255, 0.15)";
  context.fillRect(x(start), top, x(Math.max(calibrated?.t ?? end, start)) - x(start), bottom - top);
  if (span) {
    context.fillStyle = TIMELINE_COLOURS.span;
    context.fillRect(x(span.from), top, x(span.to) - x(span.from), bottom - top);
  }
  // Holds: from "holding" to the "released" of the same input, or the end.
  const open = new Map();
  const bars = [];
  for (const mark of marks) {
    if (mark.kind === "holding") open.set(mark.label, mark.t);
    if (mark.kind === "released" && open.has(mark.label)) {
      bars.push([open.get(mark.label), mark.t]);
      open.delete(mark.label);
    }
  }
  for (const from of open.values()) bars.push([from, end]);
  context.fillStyle = TIMELINE_COLOURS.hold;
  for (const [from, to] of bars) {
    if (to >= start) context.fillRect(x(Math.max(from, start)), bottom - 10, Math.max(x(to) - x(Math.max(from, start)), 2), 8);
  }
  context.font = "11px system-ui, sans-serif";
  context.textBaseline = "alphabetic";
  let labelEnd = -Infinity;
  for (const mark of marks) {
    const colour = TIMELINE_COLOURS[mark.kind];
    if (!colour || mark.kind === "hold" || mark.t < start) continue;
    context.fillStyle = colour;
    context.fillRect(x(mark.t) - 1, top, 3, bottom - top - 12);
    if (mark.kind !== "event" && mark.kind !== "calibrated") continue;
    // A name that would overlap the one before it is left out.
    const text = mark.kind === "event" ? mark.label : "calibrated";
    const textWidth = context.measureText(text).width;
    const left = Math.min(Math.max(x(mark.t) - textWidth / 2, 0), width - textWidth);
    if (left < labelEnd + 4) continue;
    context.fillText(text, left, LABEL_LANE - 3);
    labelEnd = left + textWidth;
  }
  context.fillStyle = TIMELINE_COLOURS.axis;
  context.fillRect(x(start), bottom, x(end) - x(start), 1);
  const step = tickStep(end - start, width - 2 * TIMELINE_PAD);
  for (let t = Math.ceil((start - origin) / step) * step; t <= end - origin; t += step) {
    context.fillRect(x(origin + t), bottom, 1, 4);
    const label = `${(t / 1000).toFixed(step < 1000 ? 1 : 0)} s`;
    const textWidth = context.measureText(label).width;
    context.fillText(label, Math.min(Math.max(x(origin + t) - textWidth / 2, 0), width - textWidth), height - 2);
  }
  if (now !== null) {
    context.fillStyle = TIMELINE_COLOURS.now;
    context.fillRect(x(now) - 1, top, 2, bottom - top);
  }
}
