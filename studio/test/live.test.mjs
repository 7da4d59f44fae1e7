// The camera through the detector's worker, in headless Chromium with a real
// video of a person played as the camera (?step=66, the lite model): the
// page detects in the worker, takes a click on its own controls while a
// detection runs there, and its packets reach `tova play` (log output),
// whose key the Play panel times from the capture of the camera frame; no
// request leaves 127.0.0.1.
//
//   node studio/test/live.test.mjs --camera movie.y4m
//
// The server runs this project's build/dev/tools/tova. Ends with the line
// "N passed, N failed".
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { launch, openStudio, startServer } from "./browser.mjs";
import { check, finish } from "./checks.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const index = process.argv.indexOf("--camera");
if (index < 0) {
  console.error("usage: node studio/test/live.test.mjs --camera VIDEO.y4m");
  process.exit(2);
}
const camera = resolve(process.argv[index + 1]);


const server = await startServer();
const { browser, page, offsite } = await launch({ camera });
page.setDefaultTimeout(240_000);
// Wall-clock times (ms since 1970) of the clicks the mirror box took.
await page.addInitScript(() => {
  globalThis.clicks = [];
  addEventListener("click", (event) => {
    if (event.target.id === "mirror") globalThis.clicks.push(performance.timeOrigin + performance.now());
  }, true);
});
try {
  const errors = await openStudio(page, server.url, "?step=66&complexity=0");

  await check("a click is handled while the worker detects, and the detections become packets", async () => {
    await page.click("#camera");
    await page.waitForFunction(() => studio.session.frames >= 1, null, { polling: 200 });
    assert.equal(await page.evaluate(() => studio.state.detector.inWorker), true);
    await page.evaluate(() => {
      globalThis.detections = [];
      const { detector } = studio.state;
      const detect = detector.detect.bind(detector);
      detector.detect = async (image) => {
        const result = await detect(image);
        globalThis.detections.push([result.startedAt, result.finishedAt]);
        return result;
      };
    });
    const frames = await page.evaluate(() => studio.session.frames);
    const mirrored = await page.isChecked("#mirror");
    for (let i = 0; i < 12; ++i) {
      await page.click("#mirror");
      await new Promise((done) => setTimeout(done, 97));
    }
    assert.equal(await page.isChecked("#mirror"), mirrored);
    await page.waitForFunction((before) => studio.session.frames >= before + 3, frames, { polling: 200 });
    const { clicks, detections } = await page.evaluate(() => ({ clicks: globalThis.clicks, detections: globalThis.detections }));
    assert.equal(clicks.length, 12);
    // Detection on the page's own thread would hold every click until it ended.
    const during = clicks.filter((t) => detections.some(([from, to]) => from < t && t < to));
    assert.ok(during.length > 0, `no click handled during any of ${detections.length} detections`);
  });

  await check("Play presses the key of a gesture seen by the camera and times it from the camera frame", async () => {
    await page.evaluate((text) => studio.editor.setText(text), readFileSync(join(here, "fixtures", "shoulders-space.json"), "utf8"));
    await page.click("#tab-play");
    await page.selectOption("#play-output", "log");
    await page.click("#play-start");
    await page.waitForFunction(() => document.getElementById("play-keys").textContent.includes("space") ||
      /up\s+0x20/.test(document.getElementById("play-log").textContent), null, { polling: 500 });
    assert.match(await page.locator("#play-latency").textContent(), /^camera frame to key: \d+ ms \(median \d+ ms of \d+\)$/);
    await page.click("#play-start");
    await page.click("#camera");
  });

  await check("the page raised no error and made no request outside 127.0.0.1", async () => {
    assert.deepEqual(errors, []);
    assert.equal(await page.locator("#alert").isHidden(), true, await page.locator("#alert-text").textContent());
    assert.deepEqual(offsite, []);
  });
} finally {
  await browser.close();
  server.close();
}
finish();
