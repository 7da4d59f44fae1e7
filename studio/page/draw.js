// Drawing the view: the camera image (or a dark field in replay), the body
// grid and the selected input's zones where the tracker places them, the
// landmark trails, and the skeleton and hands of the packet the tracker was
// given. Everything is drawn from normalised, un-mirrored image points; the
// `mirror` flag flips only the picture.
import { GRID_MAX, GRID_MIN, cellCorners, gridToImage } from "./grid.js";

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

/**
 * Draws one view on `context`. `scene`: {image (drawable or null), mirror,
 * aspect, packet (or null), frame (a body frame or null), zones
 * [{cell, type, mirrored, lit}], trails [[{x, y}, ...], ...]}.
 */
export function drawView(context, scene) {
  const { width, height } = context.canvas;
  const point = (p) => [(scene.mirror ? 1 - p.x : p.x) * width, p.y * height];
  context.save();
  context.fillStyle = "#0b0c10";
  context.fillRect(0, 0, width, height);
  if (scene.image) {
    if (scene.mirror) {
      context.translate(width, 0);
      context.scale(-1, 1);
    }
    context.drawImage(scene.image, 0, 0, width, height);
    context.setTransform(1, 0, 0, 1, 0, 0);
  }
  if (scene.frame) {
    drawGrid(context, scene.frame, scene.aspect, point);
    for (const zone of scene.zones) drawZone(context, scene.frame, scene.aspect, zone, point);
  }
  for (const trail of scene.trails) drawTrail(context, trail, point);
  if (scene.packet) drawPacket(context, scene.packet, point);
  context.restore();
}

function drawGrid(context, frame, aspect, point) {
  context.lineWidth = 1;
  context.strokeStyle = GRID_COLOUR;
  context.beginPath();
  for (let g = GRID_MIN; g <= GRID_MAX; ++g) {
    line(context, point(gridToImage(frame, aspect, g, GRID_MIN)), point(gridToImage(frame, aspect, g, GRID_MAX)));
    line(context, point(gridToImage(frame, aspect, GRID_MIN, g)), point(gridToImage(frame, aspect, GRID_MAX, g)));
  }
  context.stroke();
  // The shoulders' places in the grid.
  context.fillStyle = "rgba(120, 200, 255, 0.9)";
  for (const [gx, gy] of [[2, 3.5], [7, 3.5]]) dot(context, point(gridToImage(frame, aspect, gx, gy)), 4);
}

function drawZone(context, frame, aspect, zone, point) {
  const colour = ZONE_COLOURS[zone.type] ?? "200, 200, 200";
  const corners = cellCorners(frame, aspect, zone.cell).map(point);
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

/**
 * Draws the timeline: recorded span, calibration and event marks, the
 * selected `span` ({from, to} or null) and the cursor at `now`.
 */
export function drawTimeline(context, { start, end, marks, now, span }) {
  const { width, height } = context.canvas;
  context.clearRect(0, 0, width, height);
  if (end <= start) return;
  const x = (t) => ((t - start) / (end - start)) * (width - 2) + 1;
  context.fillStyle = "#2a2e37";
  context.fillRect(0, height / 2 - 2, width, 4);
  if (span) {
    context.fillStyle = "rgba(63, 185, 80, 0.3)";
    context.fillRect(x(span.from), 0, x(span.to) - x(span.from), height);
  }
  const colours = { calibrated: "#58a6ff", event: "#f0883e", rejected: "#f85149" };
  for (const mark of marks) {
    if (!colours[mark.kind]) continue;
    context.fillStyle = colours[mark.kind];
    context.fillRect(x(mark.t) - 1, mark.kind === "event" ? 4 : 0, 3, height - (mark.kind === "event" ? 8 : 0));
  }
  if (now !== null) {
    context.fillStyle = "#ffffff";
    context.fillRect(x(now) - 1, 0, 2, height);
  }
}
