// The studio page: loads the package and the example configuration, makes
// the session, and wires the panels (one module each) to the shared state.
//
// URL parameters: `step=MS` gives live frames the times 0, MS, 2 MS, ...
// instead of the wall clock (a slow machine can still hold a pose long
// enough); `complexity=0|1|2` picks the detector's model (default: 1, or 0
// when the browser draws without a GPU); `detector=main` detects on the
// page's own thread instead of a worker (each detection then blocks the
// page while it runs).
import { loadTova } from "tova";
import { $, guard, page, state } from "./state.js";
import { Session } from "./session.js";
import { initView, renderView } from "./view.js";
import { renderStatus } from "./status.js";
import { initTimeline, renderTimeline } from "./timeline.js";
import { initReplay } from "./replay.js";
import { initLive, softwareRendering } from "./live.js";
import { exampleConfiguration, initConfig, restoreDraft } from "./config.js";
import { initPropose } from "./propose.js";
import { initSide, renderSide } from "./side.js";
import { initDrop } from "./drop.js";
import { initPlay } from "./play.js";

// An error a page action raised, shown over the view until dismissed.
page.fail = (error) => {
  console.error(error);
  $("alert-text").textContent = error?.message ?? String(error);
  $("alert").hidden = false;
};
$("alert-close").addEventListener("click", () => { $("alert").hidden = true; });
window.addEventListener("error", (event) => page.fail(event.error ?? event.message));
window.addEventListener("unhandledrejection", (event) => page.fail(event.reason));

const params = new URLSearchParams(location.search);
if (params.has("step")) {
  const step = Number(params.get("step"));
  if (!(Number.isInteger(step) && step > 0)) throw new Error(`step must be a whole number of milliseconds above 0, not ${params.get("step")}`);
  state.fixedStep = step;
}
if (params.has("detector")) {
  if (!["main", "worker"].includes(params.get("detector"))) throw new Error(`detector must be main or worker, not ${params.get("detector")}`);
  state.mainThreadDetector = params.get("detector") === "main";
}
$("complexity").value = params.get("complexity") ?? (softwareRendering() ? "0" : "1");

page.tova = await loadTova();
const configText = await exampleConfiguration();
page.session = new Session(page.tova, configText);

page.render = () => {
  renderView();
  renderTimeline();
  renderSide();
  renderStatus();
};

initConfig(configText);
initView();
initTimeline();
initReplay(page.session.ids);
initLive();
initPropose();
initSide();
initDrop();
// Further panels join here: one import above and one init call each.
initPlay({ session: page.session, configText: () => page.editor.text(), live: () => state.mode === "live",
  capturedAt: (packet) => (state.captured?.timestampMs === packet.timestampMs ? state.captured.wallMs : null) });

// The page's objects, for the console and the browser test.
globalThis.studio = { tova: page.tova, state, page, get session() { return page.session; }, get editor() { return page.editor; } };
guard(page.render)();
// The example's recordings are in the Example menu by now; the text the
// user was editing comes back last.
guard(restoreDraft)();
document.body.dataset.ready = "true";
