// What the detector costs the studio page while the camera runs, with the
// detector in its worker and on the page's main thread (?detector=main), in
// Debian's headless Chromium with a video file as the camera, the lite
// model and ?step=66 (so that the still person calibrates and the gesture
// holds at a CPU's pace): per detected frame, the main thread's time in long tasks (tasks
// over 50 ms, as the browser reports them) and the longest task; the delay
// of a click, sent every 97 ms through the browser's input pipeline (from
// the input event's time stamp to its handler, and the round trip from this
// process until the browser says the page took it); the detector's own
// time per frame; and, with Play running `tova play CONFIG - --output log`,
// the time from the capture of a camera frame to the line of the key it
// pressed, as the Play panel measures it (the server runs this project's
// build/dev/tools/tova). Prints one table row per mode.
//
//   node studio/bench/live-page.mjs --camera VIDEO.y4m [--seconds N]
import { readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { launch, openStudio, startServer } from "../test/browser.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");
const option = (name, fallback) => {
  const index = process.argv.indexOf(name);
  return index > 0 ? process.argv[index + 1] : fallback;
};
const camera = option("--camera");
if (!camera) {
  console.error("usage: node studio/bench/live-page.mjs --camera VIDEO.y4m [--seconds N]");
  process.exit(2);
}
const seconds = Number(option("--seconds", 30));

// Both shoulders in their zones press space again at every frame while they
// stay there: the person in the test video keeps still.
const config = readFileSync(join(root, "studio", "test", "fixtures", "shoulders-space.json"), "utf8");

const sorted = (values) => [...values].sort((a, b) => a - b);
const at = (values, q) => (values.length ? sorted(values)[Math.min(values.length - 1, Math.floor(q * values.length))] : NaN);
const ms = (value) => (Number.isFinite(value) ? `${Math.round(value)} ms` : "–");

async function measure(mode) {
  const server = await startServer();
  const { browser, page, offsite } = await launch({ camera });
  page.setDefaultTimeout(120_000);
  await page.addInitScript(() => {
    globalThis.bench = { longTasks: [], clicks: [] };
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) globalThis.bench.longTasks.push(entry.duration);
    }).observe({ type: "longtask" });
    addEventListener("click", (event) => {
      if (event.target.id === "bench-target") globalThis.bench.clicks.push(performance.now() - event.timeStamp);
    }, true);
  });
  try {
    await openStudio(page, server.url, `?step=66&complexity=0&detector=${mode}`);
    await page.evaluate((text) => studio.editor.setText(text), config);
    await page.click("#tab-play");
    await page.selectOption("#play-output", "log");
    await page.click("#play-start");
    await page.waitForFunction(() => document.getElementById("play-status").textContent.startsWith("playing to log"));
    await page.click("#camera");
    // The models load with the first frame; measuring starts after it.
    await page.waitForFunction(() => studio.session.frames >= 2, null, { polling: 200 });
    await page.evaluate(() => {
      const target = Object.assign(document.createElement("div"), { id: "bench-target", textContent: "click target" });
      document.body.prepend(target);
      const { detector } = studio.state;
      const detect = detector.detect.bind(detector);
      Object.assign(globalThis.bench, { longTasks: [], clicks: [], detections: [], framesBefore: studio.session.frames });
      detector.detect = async (image) => {
        const result = await detect(image);
        globalThis.bench.detections.push(result.finishedAt - result.startedAt);
        return result;
      };
    });
    const box = await page.locator("#bench-target").boundingBox();
    const trips = [];
    const end = Date.now() + seconds * 1000;
    while (Date.now() < end) {
      const sent = performance.now();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      trips.push(performance.now() - sent);
      await new Promise((done) => setTimeout(done, 97));
    }
    const result = await page.evaluate(() => ({ ...globalThis.bench, frames: studio.session.frames - globalThis.bench.framesBefore,
      latency: document.getElementById("play-latency").textContent, clock: studio.state.captured.clock }));
    const frameToKey = result.latency.match(/^camera frame to key: \d+ ms \(median (\d+) ms of (\d+)\)$/);
    if (offsite.length > 0) throw new Error(`requests outside 127.0.0.1: ${offsite.join(", ")}`);
    const blocked = result.longTasks.reduce((sum, value) => sum + value, 0);
    return `| ${mode === "main" ? "main thread" : "worker"} | ${result.frames} | ${ms(at(result.detections, 0.5))} | ${ms(blocked / Math.max(1, result.frames))} | ${ms(Math.max(0, ...result.longTasks))} | ${ms(at(result.clicks, 0.5))} / ${ms(at(trips, 0.5))} | ${ms(at(result.clicks, 0.95))} / ${ms(at(trips, 0.95))} | ${ms(Math.max(...result.clicks))} / ${ms(Math.max(...trips))} (${trips.length}) | ${frameToKey ? `${frameToKey[1]} ms (${frameToKey[2]} keys)` : "–"} | ${result.clock} |`;
  } finally {
    await browser.close();
    server.close();
  }
}

console.log(`${seconds} s of camera per mode, lite model, after the models loaded:`);
console.log("| Detector | frames | detection | main thread blocked per frame | longest task | click delay median (event / round trip) | 95th | max (clicks) | camera frame to key, median | frame time from |");
console.log("|---|---|---|---|---|---|---|---|---|---|");
for (const mode of ["main", "worker"]) console.log(await measure(mode));
process.exit(0);
