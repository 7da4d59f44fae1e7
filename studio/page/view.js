// The view: the camera image or a replay's dark field, letterboxed in a
// canvas as large as its box (which the window sizes, never the image), with the body grid, the selected input's zones
// (lit while their landmark is in them, labelled with their constraint),
// the landmark trails and the detector's skeleton and hands; the start
// hint while nothing runs; the events of the last moments, named over the view.
import { $, guard, page, state } from "./state.js";
import { SHOWN_VISIBILITY, ZONE_COLOURS, drawView } from "./draw.js";
import { gridLines, zoneReached, zonesOf } from "./grid.js";

const TRAIL_LENGTH = 24;
// An event stays named over the view for this long after its frame, in the frames' time.
const FIRED_SHOWN_MS = 1500;
const TRAILED = ["left_wrist", "right_wrist"];
// The aspect a view has before any frame says otherwise: a webcam's.
const DEFAULT_ASPECT = 4 / 3;

/** The selected input's zones as the tracker evaluates them. */
export function selectedZones() {
  return zonesOf(page.session.tracker, Number($("input").value));
}

/** The ids of the selected input's constraints whose zones reach outside the image, for the current frame. */
export function zonesOffImage() {
  if (!page.session.packet) return [];
  const outside = ([x, y]) => x < 0 || x > 1 || y < 0 || y > 1;
  const ids = selectedZones().filter((zone) => zone.corners?.some(outside)).map((zone) => zone.id);
  return [...new Set(ids)];
}

export function renderView() {
  const { session } = page;
  const packet = session.packet;
  const aspect = packet?.aspect || DEFAULT_ASPECT;
  const zones = selectedZones().map((zone) => ({ ...zone, lit: zoneReached(session.tracker, zone) }));
  // The grid the selected input is tested in.
  const grid = gridLines(session.tracker, (zones[0]?.frame ?? "calibrated") === "calibrated");
  const canvas = $("canvas");
  const scale = window.devicePixelRatio || 1;
  const width = Math.max(1, Math.round(canvas.clientWidth * scale));
  const height = Math.max(1, Math.round(canvas.clientHeight * scale));
  if (canvas.width !== width || canvas.height !== height) Object.assign(canvas, { width, height });
  drawView(canvas.getContext("2d"), {
    image: state.mode === "live" ? state.image : null, mirror: $("mirror").checked,
    aspect, packet, grid, zones, trails: [...state.trails.values()],
  });
  canvas.dataset.grid = grid ? "drawn" : "none";
  renderFired(packet);
  $("start-hint").hidden = state.mode !== "idle" || packet !== null;
}

// "raise_left: jump" for each event of the last FIRED_SHOWN_MS before the
// frame shown, newest last; only changed when they change, so that a screen
// reader says each once.
function renderFired(packet) {
  const { marks } = page.session;
  const texts = [];
  for (let i = marks.length - 1; packet && i >= 0 && packet.timestampMs - marks[i].t < FIRED_SHOWN_MS; --i) {
    if (marks[i].kind === "event") texts.unshift(`${marks[i].label}: ${marks[i].action}`);
  }
  const fired = $("fired");
  if (fired.dataset.texts === JSON.stringify(texts)) return;
  fired.dataset.texts = JSON.stringify(texts);
  fired.replaceChildren(...texts.map((text) => Object.assign(document.createElement("span"), { textContent: text })));
}

/** Keeps the recent image points of the wrists and of the landmarks the selected input uses. */
export function remember(packet) {
  const names = new Set(TRAILED);
  for (const zone of selectedZones()) if (zone.landmark in page.tova.BODY_LANDMARKS) names.add(zone.landmark);
  for (const name of names) {
    const index = page.tova.BODY_LANDMARKS[name];
    if (index >= page.tova.HEAD) continue;
    const p = packet.pose(index);
    const trail = state.trails.get(name) ?? [];
    if (p.visibility >= SHOWN_VISIBILITY) trail.push({ x: p.x, y: p.y });
    if (trail.length > TRAIL_LENGTH) trail.shift();
    state.trails.set(name, trail);
  }
}

/** The zone legend's colour swatches, from the colours the view draws with. */
export function initView() {
  for (const swatch of document.querySelectorAll("[data-zone-type]")) {
    swatch.style.setProperty("--swatch", `rgb(${ZONE_COLOURS[swatch.dataset.zoneType]})`);
  }
  $("mirror").addEventListener("change", guard(() => page.render()));
  new ResizeObserver(guard(renderView)).observe($("canvas"));
}
