// The studio in headless Chromium, as a user drives it: every example
// recording replayed in the page logs what `tova replay` prints, the real
// recordings with the reason calibration waited; the grid is drawn where the
// tracker places it, the reached zone lit, the matcher explained; a broken
// configuration is marked where `tova check` places the fault; on a real video of a person played as
// the camera (?step=66, the lite model) the page calibrates, a zone at the
// shoulders fires, and the recording it downloads replays natively with the
// same calibration and events; no request leaves 127.0.0.1.
//
//   node studio/test/studio.test.mjs --tova build/dev/tools/tova --camera movie.y4m
//
// Ends with the line "N passed, N failed, N skipped".
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { download, launch, openStudio, startServer } from "./browser.mjs";
import { readRecording, recordingBytes } from "../../bindings/js/node.js";
import { cellBox, gridToImage, imageToGrid, inCell, inputZones, mirrorCell } from "../page/grid.js";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "..", "..");
const option = (name) => {
  const index = process.argv.indexOf(name);
  return index > 0 ? resolve(process.argv[index + 1]) : undefined;
};
const tova = option("--tova");
const camera = option("--camera");
if (!tova || !camera) {
  console.error("usage: node studio/test/studio.test.mjs --tova TOVA_BINARY --camera VIDEO.y4m");
  process.exit(2);
}
const outputs = join(root, "build", "studio-test");
mkdirSync(outputs, { recursive: true });
const shouldersConfig = join(here, "fixtures", "shoulders.json");

const counts = { passed: 0, failed: 0, skipped: 0 };
// Runs one check; a check that returns a string was skipped for that reason.
async function check(name, body) {
  try {
    const skipped = await body();
    if (typeof skipped === "string") {
      counts.skipped += 1;
      console.log(`skip - ${name}: ${skipped}`);
    } else {
      counts.passed += 1;
      console.log(`ok - ${name}`);
    }
  } catch (error) {
    counts.failed += 1;
    console.log(`FAIL - ${name}\n  ${String(error.stack ?? error).replaceAll("\n", "\n  ")}`);
  }
}

// ----- the grid's arithmetic, without a browser -----

await check("grid positions map to image points as the tracker's body space defines them", () => {
  const level = { centre: { x: 0.5, y: 0.5 }, axis: { x: 1, y: 0 }, unit: 0.04 };
  const wide = { centre: { x: 0.5 * 16 / 9, y: 0.5 }, axis: { x: 1, y: 0 }, unit: 0.04 };
  const turned = { centre: { x: 0.5, y: 0.5 }, axis: { x: 0, y: 1 }, unit: 0.1 };
  const cases = [
    [level, 1, [4.5, -1.5], [0.5, 0.3]],
    [level, 1, [9.5, 3.5], [0.7, 0.5]],
    [level, 1, [2, 3.5], [0.4, 0.5]],
    [wide, 16 / 9, [4.5, 3.5], [0.5, 0.5]],
    [turned, 1, [5.5, 3.5], [0.5, 0.6]],   // along the axis: downwards
    [turned, 1, [4.5, 4.5], [0.4, 0.5]],   // grid y turns with it
  ];
  for (const [frame, aspect, [gx, gy], [x, y]] of cases) {
    const p = gridToImage(frame, aspect, gx, gy);
    assert.ok(Math.abs(p.x - x) < 1e-9 && Math.abs(p.y - y) < 1e-9, `(${gx}, ${gy}) at (${p.x}, ${p.y}), not (${x}, ${y})`);
    const g = imageToGrid(frame, aspect, x, y);
    assert.ok(Math.abs(g.x - gx) < 1e-9 && Math.abs(g.y - gy) < 1e-9, `(${x}, ${y}) at grid (${g.x}, ${g.y})`);
  }
});

await check("zones: edges, mirror images and the landmarks a mirrored input reads", () => {
  assert.deepEqual(cellBox([2, 3]), [2, 3, 1, 1]);
  for (const [point, inside] of [[[2, 3], true], [[2.9, 3.9], true], [[3, 3.5], false], [[2.5, 4], false], [[1.99, 3], false]]) {
    assert.equal(inCell([2, 3, 1, 1], { x: point[0], y: point[1] }), inside, `(${point})`);
  }
  assert.deepEqual(mirrorCell([6, -5, 5, 4]), [-2, -5, 5, 4]);
  const zones = inputZones({ mirror: true, constraints: [{ id: "a", landmark: "head", cell: [4, 0], type: "forbidden" }],
    steps: [{ id: "s", constraints: [{ id: "b", landmark: "right_wrist", cell: [6, 2, 3, 3], type: "required" }] }] });
  assert.deepEqual(zones.map((z) => [z.id, z.step, z.landmark, z.cell, z.mirrored]), [
    ["a", null, "head", [4, 0, 1, 1], false], ["a", null, "head", [4, 0, 1, 1], true],
    ["b", "s", "right_wrist", [6, 2, 3, 3], false], ["b", "s", "left_wrist", [0, 2, 3, 3], true]]);
});

// ----- the page -----

const replayText = (config, recording) => execFileSync(tova, ["replay", config, recording], { encoding: "utf8" });
const logText = (page) => page.locator("#log").textContent();

const server = await startServer();
const { browser, page, offsite } = await launch({ camera });
page.setDefaultTimeout(180_000);
try {
  const errors = await openStudio(page, server.url, "?step=66&complexity=0");

  const examples = readdirSync(join(root, "examples"), { withFileTypes: true }).filter((entry) => entry.isDirectory());
  for (const { name } of examples) {
    await check(`example ${name} replays in the page as tova replay prints it`, async () => {
      await page.setInputFiles("#recording-file", join(root, "examples", name, "recording.frames"));
      await page.waitForFunction(() => !document.getElementById("to-end").disabled);
      await page.click("#to-end");
      const expected = readFileSync(join(root, "examples", name, "expected.txt"), "utf8");
      assert.equal(await logText(page), expected.trimEnd());
    });
  }

  await check("refused packets, one while a gesture is held, are logged as tova replay logs them", async () => {
    const packets = readRecording(readFileSync(join(root, "examples", "raise_left", "recording.frames")));
    for (const frame of [5, 50]) packets[frame].aspect = Number.NaN;
    const recording = join(outputs, "refused.frames");
    writeFileSync(recording, recordingBytes(packets));
    await page.setInputFiles("#recording-file", recording);
    await page.click("#to-end");
    // The page does not name the header field at fault.
    const native = replayText(join(root, "examples", "gestures.json"), recording).replaceAll(/ \(aspect nan: .*\)$/gm, "");
    assert.match(native, /rejected {2}frame 51: .*\n.* released {2}raise_left/);
    assert.equal(await logText(page), native.trimEnd());
  });

  await check("the grid and the selected input's zones are drawn where the tracker places them", async () => {
    // Frame 60 of raise_left: the left wrist is in the zone above the head.
    await page.setInputFiles("#recording-file", join(root, "examples", "raise_left", "recording.frames"));
    await page.selectOption("#input", { label: "raise_left" });
    for (let frame = 0; frame < 60; ++frame) await page.click("#step");
    await page.screenshot({ path: join(outputs, "replay.png") });
    const drawn = await page.evaluate(() => {
      const canvas = document.getElementById("canvas");
      const { width, height } = canvas;
      return { grid: canvas.dataset.grid, frame: studio.session.tracker.bodyFrame().calibrated, width, height,
        pixels: Array.from(canvas.getContext("2d").getImageData(0, 0, width, height).data),
        mirror: document.getElementById("mirror").checked, aspect: studio.session.packet.aspect };
    });
    assert.equal(drawn.grid, "drawn");
    const pixel = (gx, gy) => {
      const p = gridToImage(drawn.frame, drawn.aspect, gx, gy);
      return [Math.round((drawn.mirror ? 1 - p.x : p.x) * drawn.width), Math.round(p.y * drawn.height)];
    };
    // Some pixel near (x, y) differs from the empty background.
    const blank = [0x0b, 0x0c, 0x10];
    const marked = ([x, y]) => {
      for (let dy = -2; dy <= 2; ++dy) for (let dx = -2; dx <= 2; ++dx) {
        const i = 4 * ((y + dy) * drawn.width + (x + dx));
        if ([0, 1, 2].some((c) => Math.abs(drawn.pixels[i + c] - blank[c]) > 8)) return true;
      }
      return false;
    };
    const inside = ([x, y]) => x >= 2 && y >= 2 && x < drawn.width - 2 && y < drawn.height - 2;
    const corners = [[0, 0], [9, 0], [0, 7], [9, 7], [-3, 12], [12, 12]].map(([gx, gy]) => pixel(gx, gy)).filter(inside);
    assert.ok(corners.length >= 3, `too few grid crossings inside the view: ${corners.length}`);
    for (const corner of corners) assert.ok(marked(corner), `no grid line drawn at pixel ${corner}`);
    // The middle of raise_left's zone [6, -5, 5, 4], away from every grid line,
    // lit: the left wrist is in it.
    const [zx, zy] = pixel(8.5, -3.5);
    const zone = drawn.pixels.slice(4 * (zy * drawn.width + zx), 4 * (zy * drawn.width + zx) + 3);
    assert.ok(zone[1] > zone[0] + 40 && zone[1] > zone[2] + 40, `raise_left's zone is not lit green: ${zone}`);
    assert.match(await page.locator("#explain").textContent(),
      /^normal: waiting for release, reached left_hand_up, holding\n {2}left_wrist \(8\.\d\d, -2\.\d\d\)$/);
    assert.match(await page.locator("#status").textContent(), /calibrated at 1000 ms$/);
  });

  for (const name of ["movie", "standing"]) {
    await check(`the real recording ${name} replays in the page with the reason calibration waited`, async () => {
      await page.setInputFiles("#recording-file", join(root, "tests", "data", "real", `${name}.frames`));
      await page.click("#step");
      assert.match(await page.locator("#status").textContent(), /not calibrated: stand still: \d+ of 1000 ms/);
      await page.click("#to-end");
      const expected = readFileSync(join(root, "tests", "data", "real", `${name}.expected.txt`), "utf8");
      assert.equal(await logText(page), expected.trimEnd());
    });
  }

  await check("the editor shows the library's message with the place of the fault, marked in the text", async () => {
    const broken = readFileSync(join(root, "examples", "gestures.json"), "utf8").replace('"left_wrist"', '"left_wirst"');
    await page.evaluate((text) => studio.editor.setText(text), broken);
    await page.waitForFunction(() => document.getElementById("config-message").className === "error");
    assert.match(await page.locator("#config-message").textContent(), /^Unknown landmark: left_wirstat inputs\[\d+\]\..*landmark · line \d+, column \d+ · did you mean left_wrist\?$/);
    assert.equal(await page.locator(".cm-fault").textContent(), '"left_wirst"');
    await page.evaluate(() => studio.editor.setText(studio.session.tracker.export()));
    await page.waitForFunction(() => document.getElementById("config-message").className === "ok");
    assert.equal(await page.locator(".cm-fault").count(), 0);
  });

  await check("a span dragged on the timeline gives a proposal, opened in the editor and selected, that fires on replay", async () => {
    await page.evaluate((text) => studio.editor.setText(text), readFileSync(join(root, "examples", "gestures.json"), "utf8"));
    await page.setInputFiles("#recording-file", join(root, "examples", "raise_left", "recording.frames"));
    const box = await page.locator("#timeline").boundingBox();
    const x = (t) => box.x + (box.width * t) / 3600;
    await page.mouse.move(x(1200), box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(x(2000), box.y + box.height / 2, { steps: 4 });
    await page.mouse.up();
    await page.click("#propose");
    await page.waitForFunction(() => document.getElementById("config-message").textContent === "OK: 8 inputs loaded");
    assert.match(await page.locator("#propose-message").textContent(), /^proposed proposed from 1\d{3} to 2\d{3} ms: fires at 1880 ms$/);
    assert.equal(await page.locator("#input option:checked").textContent(), "proposed");
    assert.equal(JSON.parse(await page.evaluate(() => studio.editor.text())).inputs.at(-1).id, "proposed");
    await page.click("#to-end");
    assert.match(await logText(page), /^ +1880 ms {2}event {5}proposed {2}"proposed"$/m);
  });

  let liveLog = "";
  await check("on a real person the page calibrates and a zone at the shoulders fires", async () => {
    await page.setInputFiles("#config-file", shouldersConfig);
    await page.waitForFunction(() => document.getElementById("config-message").textContent.startsWith("OK"));
    await page.click("#camera");
    await page.waitForFunction(() => !document.getElementById("record").disabled);
    await page.click("#record");
    await page.waitForFunction(() => document.getElementById("status").textContent.includes("recording"));
    await page.waitForFunction(() => document.getElementById("log").textContent.includes("event"), null,
      { timeout: 240_000, polling: 1000 });
    liveLog = await logText(page);
    assert.match(liveLog, /^ +\d+ ms {2}calibrated$/m);
    assert.match(liveLog, /^ +\d+ ms {2}event {5}shoulders {2}"seen"$/m);
  });

  await check("the page's recording replays natively with the same calibration and events", async () => {
    if (!liveLog) return "the live check did not get that far";
    const status = await page.locator("#status").textContent();
    assert.match(status, /recording \d+ frames/);
    const recording = await download(page, () => page.click("#record"), join(outputs, "live.frames"));
    const native = replayText(shouldersConfig, recording).trimEnd().split("\n");
    const summary = native.pop();
    const frames = Number(summary.match(/^(\d+) frames?/)[1]);
    assert.ok(frames >= 16, `only ${frames} frames recorded`);
    // The page may have logged frames after the recording stopped.
    const bytes = readFileSync(recording);
    const lastTime = Number(bytes.readBigInt64LE(bytes.length - 2096));
    const pageLines = (await logText(page)).split("\n").filter((line) => Number(line.trim().split(" ")[0]) <= lastTime);
    assert.deepEqual(native, pageLines);
    await page.click("#camera");
  });

  await check("the page raised no error and made no request outside 127.0.0.1", () => {
    assert.deepEqual(errors, []);
    assert.deepEqual(offsite, []);
  });
} finally {
  await browser.close();
  server.close();
}
console.log(`${counts.passed} passed, ${counts.failed} failed, ${counts.skipped} skipped`);
process.exit(counts.failed > 0 ? 1 : 0);
