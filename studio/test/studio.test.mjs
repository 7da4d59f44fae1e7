// The studio in headless Chromium, as a user drives it: every example
// recording replayed in the page logs what `tova replay` prints, the real
// recordings with the reason calibration waited; the grid is drawn where the
// tracker places it, the reached zone lit, the matcher explained; a broken
// configuration is marked where `tova check` places the fault; a proposal
// adds only its input to the user's text; the timeline answers the
// keyboard; nothing on the page moves while a recording opens or the
// tracker calibrates; an accessibility checker finds nothing serious; on a
// real video of a person played as the camera (?step=66, the lite model)
// the page calibrates, a zone at the shoulders fires, and the recording it
// downloads replays natively, and in the page, with the same calibration
// and events; the text in the editor survives a reload under its file's
// name, and dropped files open; no request leaves 127.0.0.1. Screenshots
// at three window sizes are left in build/studio-test/.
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
import { Packet, readRecording, recordingBytes } from "../../bindings/js/node.js";
import { BACKGROUND, drawTimeline, imageRect, timelineX } from "../page/draw.js";
import { appendInput } from "../page/jsontext.js";
import { check, finish } from "./checks.mjs";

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


// ----- without a browser -----

await check("a live timeline shows its latest part with the axis counting from the session's start", () => {
  const texts = [];
  const context = {
    canvas: { width: 600, height: 58 }, setTransform() {}, clearRect() {}, fillRect() {},
    measureText: (text) => ({ width: 6 * text.length }), fillText: (text) => texts.push(text),
  };
  // A minute of camera, its latest 30 s shown; events at 10 s (out of view) and 45 s.
  const marks = [{ t: 1000, kind: "calibrated" }, { t: 10_000, kind: "event", label: "early" }, { t: 45_000, kind: "event", label: "late" }];
  drawTimeline(context, { start: 30_000, origin: 0, end: 60_000, marks, now: 60_000, span: null });
  assert.deepEqual(texts, ["late", "30 s", "35 s", "40 s", "45 s", "50 s", "55 s", "60 s"]);
});

await check("a new input goes at the end of the inputs, indented like them, the rest of the text unchanged", () => {
  const input = { id: "n", steps: [{ id: "s", constraints: [{ id: "c", cell: [1, 2] }] }] };
  const cases = [
    // text, what the text must become
    ['{"inputs": [\n    {"id": "a"}\n  ]\n}', '{"inputs": [\n    {"id": "a"},\n    {"id": "n", "steps": [{"id": "s", "constraints": [{"id": "c", "cell": [1, 2]}]}]}\n  ]\n}'],
    ['{\n\t"inputs": [\n\t]\n}', '{\n\t"inputs": [\n\t  {"id": "n", "steps": [{"id": "s", "constraints": [{"id": "c", "cell": [1, 2]}]}]}\n\t]\n}'],
    // "inputs" nested deeper, and brackets inside strings, are not the array
    ['{"x": {"inputs": []}, "inputs": [{"id": "a]"}], "y": "]"}',
      '{"x": {"inputs": []}, "inputs": [{"id": "a]"},\n  {"id": "n", "steps": [{"id": "s", "constraints": [{"id": "c", "cell": [1, 2]}]}]}], "y": "]"}'],
  ];
  for (const [text, expected] of cases) {
    const edit = appendInput(text, input);
    assert.equal(edit.text, expected);
    assert.deepEqual(JSON.parse(edit.text.slice(edit.from, edit.to)), input);
    assert.equal(text.slice(0, edit.change.from) + edit.change.insert + text.slice(edit.change.to), edit.text);
  }
  // Too long for one line: one member per line, short arrays kept whole.
  const long = { id: "long", name: "x".repeat(120), cell: [6, -5, 5, 4] };
  assert.equal(appendInput('{"inputs": [\n  {"id": "a"}\n]}', long).text,
    `{"inputs": [\n  {"id": "a"},\n  {\n    "id": "long",\n    "name": "${"x".repeat(120)}",\n    "cell": [6, -5, 5, 4]\n  }\n]}`);
  assert.throws(() => appendInput('{"input": []}', input), /no "inputs" array/);
});

// ----- the page -----

// Layout shifts the browser reports (PerformanceObserver "layout-shift"),
// summed from startShifts to stopShifts; those right after a click count
// too. The elements that moved are printed.
const startShifts = (page) => page.evaluate(async () => {
  // A resized window settles over several frames: the editor measures its
  // wrapped lines and sizes their line numbers afterwards, later still on a
  // busy machine. Wait for twenty frames in a row with the page's regions and
  // the editor's lines and line numbers still, then for what settled to be
  // reported.
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const layout = () => [...document.querySelectorAll("body > *, main > *, .cm-line, .cm-gutterElement")]
    .map((node) => { const box = node.getBoundingClientRect(); return `${box.x},${box.y},${box.width},${box.height}`; }).join(";");
  for (let still = 0, last = "", frames = 0; still < 20 && frames < 600; ++frames) {
    await frame();
    const now = layout();
    still = now === last ? still + 1 : 0;
    last = now;
  }
  for (let i = 0; i < 3; ++i) await frame();
  globalThis.shifts.length = 0;
});
async function stopShifts(page) {
  const shifts = await page.evaluate(async () => {
    for (let i = 0; i < 3; ++i) await new Promise((resolve) => requestAnimationFrame(resolve));
    return globalThis.shifts;
  });
  for (const { value, moved } of shifts) console.log(`  shift ${value.toFixed(4)}: ${moved.join("; ")}`);
  return shifts.reduce((sum, { value }) => sum + value, 0);
}
// The page's boxes that a user aims at or reads, rounded to 0.1 px.
const boxes = (page) => page.evaluate(() => Object.fromEntries(
  ["status", "calibration", "camera", "record", "play", "stage", "timeline", "propose", "editor", "config-message",
    "holds", "explain", "log"].map((id) => {
    const box = document.getElementById(id).getBoundingClientRect();
    return [id, [box.x, box.y, box.width, box.height].map((v) => Math.round(v * 10) / 10)];
  })));
// What the pinned checker (axe-core, read from studio/node_modules and put
// into the page as a script, no request) finds of serious or critical impact.
async function accessibility(page) {
  await page.addScriptTag({ path: join(root, "studio", "node_modules", "axe-core", "axe.min.js") });
  const violations = await page.evaluate(async () => (await globalThis.axe.run(document, { resultTypes: ["violations"] }))
    .violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((node) => node.target.join(" ")) })));
  console.log(`  accessibility findings: ${violations.map((v) => `${v.id} (${v.impact}, ${v.nodes.length})`).join(", ") || "none"}`);
  return violations.filter((v) => v.impact === "serious" || v.impact === "critical").map((v) => `${v.id}: ${v.nodes.join(", ")}`);
}

const replayText = (config, recording) => execFileSync(tova, ["replay", config, recording], { encoding: "utf8" });
const logText = (page) => page.locator("#log").textContent();

const server = await startServer();
const { browser, page, offsite } = await launch({ camera });
page.setDefaultTimeout(180_000);
await page.addInitScript(() => {
  globalThis.shifts = [];
  const name = (node) => (node?.id ? `#${node.id}` : node?.nodeName ?? "?");
  const rect = (r) => `${Math.round(r.x)},${Math.round(r.y)} ${Math.round(r.width)}x${Math.round(r.height)}`;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      globalThis.shifts.push({ value: entry.value,
        moved: entry.sources.map((s) => `${name(s.node)} ${rect(s.previousRect)} → ${rect(s.currentRect)}`) });
    }
  }).observe({ type: "layout-shift", buffered: true });
});
// raise_left (16:9) as if filmed by a 4:3 webcam.
const narrow = join(outputs, "narrow.frames");
writeFileSync(narrow, recordingBytes(readRecording(readFileSync(join(root, "examples", "raise_left", "recording.frames")))
  .map((packet) => Object.assign(packet, { aspect: 4 / 3 }))));
try {
  const errors = await openStudio(page, server.url, "?step=66&complexity=0");

  await check("the idle view says how to start, and gives way to an example chosen from the menu", async () => {
    assert.equal(await page.locator("#start-hint").isVisible(), true);
    assert.match(await page.locator("#start-hint").textContent(), /Start camera.*Open recording.*Example/s);
    await page.screenshot({ path: join(outputs, "idle.png") });
    assert.deepEqual(await accessibility(page), []);
    await page.selectOption("#example", "raise_left");
    await page.locator("#start-hint").waitFor({ state: "hidden" });
    assert.match(await page.locator("#status").textContent(), /^replay · 0\.00 s of 3\.60 s · frame 0 of \d+ · no frame yet$/);
  });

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

  await check("refused packets, one while a gesture is held, and a gap between frames are logged as tova replay logs them", async () => {
    const packets = readRecording(readFileSync(join(root, "examples", "raise_left", "recording.frames")));
    for (const frame of [5, 50]) packets[frame].aspect = Number.NaN;
    // Frames 70 on come 600 ms late: the gap line, and the status line says so while they are apart.
    for (const packet of packets.slice(70)) packet.timestampMs += 600;
    for (const packet of packets.slice(72)) packet.timestampMs += 600;
    const recording = join(outputs, "refused.frames");
    writeFileSync(recording, recordingBytes(packets));
    await page.setInputFiles("#recording-file", recording);
    await page.click("#to-end");
    const native = replayText(join(root, "examples", "gestures.json"), recording);
    assert.match(native, /rejected {2}frame 51: .*\n.* released {2}raise_left/);
    const gap = native.match(/^ +\d+ ms {2}(frames \d+ ms apart: .*)$/m);
    assert.ok(gap, native);
    assert.equal(await logText(page), native.trimEnd());
    await page.evaluate(() => studio.page.render());
    assert.doesNotMatch(await page.locator("#status").textContent(), / apart: /);
    await page.focus("#timeline");
    await page.keyboard.press("Home");
    for (let frame = 0; frame < 71; ++frame) await page.keyboard.press("ArrowRight");
    assert.ok((await page.locator("#status").textContent()).includes(` · ${gap[1]} · `));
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
      const grid = [];
      for (let gx = -9; gx <= 18; gx += 0.5) for (let gy = -9; gy <= 18; gy += 0.5) grid.push([gx, gy, studio.session.tracker.gridToImage(gx, gy)]);
      return { grid: canvas.dataset.grid, points: grid, width, height,
        pixels: Array.from(canvas.getContext("2d").getImageData(0, 0, width, height).data),
        mirror: document.getElementById("mirror").checked, aspect: studio.session.packet.aspect };
    });
    assert.equal(drawn.grid, "drawn");
    const rect = imageRect(drawn.width, drawn.height, drawn.aspect);
    const images = new Map(drawn.points.map(([gx, gy, p]) => [`${gx} ${gy}`, p]));
    const pixel = (gx, gy) => {
      const p = images.get(`${gx} ${gy}`);
      return [Math.round(rect.x + (drawn.mirror ? 1 - p.x : p.x) * rect.width), Math.round(rect.y + p.y * rect.height)];
    };
    // Some pixel near (x, y) differs from the empty background.
    const blank = [1, 3, 5].map((i) => parseInt(BACKGROUND.slice(i, i + 2), 16));
    const marked = ([x, y]) => {
      for (let dy = -2; dy <= 2; ++dy) for (let dx = -2; dx <= 2; ++dx) {
        const i = 4 * ((y + dy) * drawn.width + (x + dx));
        if ([0, 1, 2].some((c) => Math.abs(drawn.pixels[i + c] - blank[c]) > 8)) return true;
      }
      return false;
    };
    const inside = ([x, y]) => x >= rect.x + 2 && y >= rect.y + 2 && x < rect.x + rect.width - 2 && y < rect.y + rect.height - 2;
    const corners = [[0, 0], [9, 0], [0, 7], [9, 7], [-3, 12], [12, 12]].map(([gx, gy]) => pixel(gx, gy)).filter(inside);
    assert.ok(corners.length >= 3, `too few grid crossings inside the view: ${corners.length}`);
    for (const corner of corners) assert.ok(marked(corner), `no grid line drawn at pixel ${corner}`);
    // The middle of raise_left's zone [6, -5, 5, 4], away from every grid line,
    // lit: the left wrist is in it.
    const [zx, zy] = pixel(8.5, -3.5);
    const zone = drawn.pixels.slice(4 * (zy * drawn.width + zx), 4 * (zy * drawn.width + zx) + 3);
    assert.ok(zone[1] > zone[0] + 40 && zone[1] > zone[2] + 40, `raise_left's zone is not lit green: ${zone}`);
    assert.match(await page.locator("#explain").textContent(),
      /^waiting for release, reached left_hand_up, holding; left_wrist \(8\.\d\d, -2\.\d\d\)$/);
    const packets = readRecording(readFileSync(join(root, "examples", "raise_left", "recording.frames")));
    const time = (packet) => `${((packet.timestampMs - packets[0].timestampMs) / 1000).toFixed(2)} s`;
    assert.equal(await page.locator("#status").textContent(),
      `replay · ${time(packets[59])} of ${time(packets.at(-1))} · frame 60 of ${packets.length} · calibrated at 1000 ms`);
    // The event 0.6 s before is named over the view with its action, and is gone 1.8 s after it.
    assert.equal(await page.locator("#fired").textContent(), "raise_left: jump");
    await page.click("#to-end");
    assert.equal(await page.locator("#fired").textContent(), "");
  });

  await check("a mirrored input's lit zone and the landmark its explain line names agree", async () => {
    // touch_shoulder at 4400 ms: the left wrist on the right shoulder, the
    // mirror image of the configured right wrist on the left shoulder.
    await page.setInputFiles("#recording-file", join(root, "examples", "touch_shoulder", "recording.frames"));
    await page.selectOption("#input", { label: "touch_shoulder" });
    const packets = readRecording(readFileSync(join(root, "examples", "touch_shoulder", "recording.frames")));
    const frames = packets.findIndex((packet) => packet.timestampMs > 4400);
    await page.focus("#timeline");
    for (let frame = 0; frame < frames; ++frame) await page.keyboard.press("ArrowRight");
    const seen = await page.evaluate(() => {
      const canvas = document.getElementById("canvas");
      const { width, height } = canvas;
      const context = canvas.getContext("2d");
      const zones = studio.session.tracker.zones(Number(document.getElementById("input").value)).map((zone) => {
        // The cell's inside at half units, away from the grid's lines.
        const [x, y, w, h] = zone.cell;
        const inside = [];
        for (let i = 0; i < w; ++i) for (let j = 0; j < h; ++j) inside.push(studio.session.tracker.gridToImage(x + i + 0.5, y + j + 0.5));
        return { ...zone, inside };
      });
      return { zones, width, height, mirror: document.getElementById("mirror").checked, aspect: studio.session.packet.aspect,
        pixels: Array.from(context.getImageData(0, 0, width, height).data) };
    });
    const rect = imageRect(seen.width, seen.height, seen.aspect);
    // How green a zone's inside is drawn: lit zones are filled far more strongly.
    const green = (zone) => {
      const values = zone.inside.map((p) => {
        const [x, y] = [Math.round(rect.x + (seen.mirror ? 1 - p.x : p.x) * rect.width), Math.round(rect.y + p.y * rect.height)];
        const i = 4 * (y * seen.width + x);
        return seen.pixels[i + 1] - Math.max(seen.pixels[i], seen.pixels[i + 2]);
      }).sort((a, b) => a - b);
      return values[Math.floor(values.length / 2)];
    };
    const [normal, mirrored] = seen.zones;
    assert.deepEqual([normal.landmark, normal.mirrored, mirrored.landmark, mirrored.mirrored],
      ["right_wrist", false, "left_wrist", true]);
    assert.ok(green(mirrored) > green(normal) + 25, `lit ${green(mirrored)}, unlit ${green(normal)}`);
    // The mirrored matcher's line names the landmark the lit zone tests, at
    // its own grid position (as `tova replay --explain` does): inside it.
    const line = (await page.locator("#explain").textContent()).split("\n").find((l) => l.startsWith("mirrored: "));
    const [, named, gx, gy] = line.match(/; (\w+) \((-?[\d.]+), (-?[\d.]+)\)$/);
    assert.equal(named, mirrored.landmark, line);
    const [x, y, w, h] = mirrored.cell;
    const [px, py] = [Number(gx), Number(gy)];
    assert.ok(px > x && px <= x + w && py >= y && py < y + h, `${line} outside ${mirrored.cell}`);
  });

  for (const name of ["movie", "standing"]) {
    await check(`the real recording ${name} replays in the page with the reason calibration waited`, async () => {
      await page.setInputFiles("#recording-file", join(root, "tests", "data", "real", `${name}.frames`));
      await page.click("#step");
      assert.match(await page.locator("#status").textContent(), /not calibrated: stand still: (\d+ of 1000 ms|\d+ of \d+ still frames)/);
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
    await page.evaluate((text) => studio.editor.setText(text), readFileSync(join(root, "examples", "gestures.json"), "utf8"));
    await page.waitForFunction(() => document.getElementById("config-message").className === "ok");
    assert.equal(await page.locator(".cm-fault").count(), 0);
  });

  await check("the editor completes names and values from the schema and the key table, shows descriptions, and searches", async () => {
    const text = readFileSync(join(root, "examples", "gestures.json"), "utf8");
    const schema = JSON.parse(readFileSync(join(root, "schema", "tova.schema.json"), "utf8"));
    const keys = await page.evaluate(() => studio.tova.keys.map(({ code, name }) => ({ code, name })));
    const keyNames = keys.map((key) => key.name).sort();
    const constraint = schema.$defs.constraint.properties;
    // The example with `from` replaced by `to`, the cursor where `to` has "|", in the focused editor.
    const place = (from, to) => page.evaluate(([value, at]) => {
      studio.editor.setText(value);
      studio.editor.view.dispatch({ selection: { anchor: at } });
      studio.editor.view.focus();
    }, [text.replace(from, to.replace("|", "")), text.indexOf(from) + to.indexOf("|")]);
    const offered = () => page.evaluate(async () => {
      const { currentCompletions } = await import("@codemirror/autocomplete");
      return currentCompletions(studio.editor.view.state).map(({ label, info }) => ({ label, info }));
    });
    // [what, text replaced, its stand-in with the cursor, keys pressed, names offered, word typed then accepted, text made]
    const rows = [
      ["a property of a constraint, typed in quotes", '"left_hand_up", "landmark": "left_wrist", "cell": [6, -5, 5, 4], "type": "required", "priority": "high"}',
        '"left_hand_up", |}', ['"'], Object.keys(constraint).filter((name) => name !== "id").sort(), "ty", '"left_hand_up", "type": }'],
      ["a landmark, typed in quotes", '"landmark": "left_wrist", "cell": [6, -5', '"landmark": |, "cell": [6, -5', ['"'],
        [...schema.$defs.landmark.enum].sort(), "left_w", '"landmark": "left_wrist", "cell": [6, -5'],
      ["a key of a shortcut, on Ctrl+Space", '"keys": [32]', '"keys": [|]', ["Control+Space"], keyNames, "ctrl",
        `"keys": [${keys.find((key) => key.name === "ctrl").code}]`],
    ];
    for (const [what, from, to, presses, names, word, made] of rows) {
      await place(from, to);
      for (const key of presses) await page.keyboard.press(key);
      await page.waitForSelector(".cm-tooltip-autocomplete");
      const options = await offered();
      assert.deepEqual(options.map((option) => option.label).sort(), names, what);
      if (what.startsWith("a property")) {
        const info = Object.fromEntries(options.map((option) => [option.label, option.info]));
        assert.equal(info.type, constraint.type.description);
        assert.equal(info.landmark, schema.$defs.landmark.description, "a property's description through its definition");
      }
      await page.keyboard.type(word);
      await page.waitForFunction((label) => document.querySelector(".cm-tooltip-autocomplete [aria-selected] .cm-completionLabel")
        ?.textContent === label, options.find((option) => option.label.startsWith(word)).label);
      if (what.startsWith("a property")) assert.equal(await page.locator(".cm-completionInfo").textContent(), constraint.type.description);
      await page.keyboard.press("Enter");
      assert.ok((await page.evaluate(() => studio.editor.text())).includes(made), `${what}: ${made}`);
      if (!what.startsWith("a property")) await page.waitForFunction(() => document.getElementById("config-message").className === "ok");
    }
    await page.evaluate((value) => studio.editor.setText(value), text);

    // Hovering a property name shows its description.
    const hovered = text.indexOf('"cooldown_ms"') + 3;
    const line = text.slice(0, hovered).split("\n");
    await page.evaluate(([row, column]) => studio.editor.reveal(row, column), [line.length, line.at(-1).length + 1]);
    const box = await page.evaluate(async (at) => {
      await new Promise(requestAnimationFrame);
      return studio.editor.view.coordsAtPos(at);
    }, hovered);
    await page.mouse.move(box.left + 2, (box.top + box.bottom) / 2);
    assert.equal(await page.locator(".cm-schema-help").textContent(), schema.$defs.input.properties.cooldown_ms.description);
    await page.mouse.move(0, 0);

    // Ctrl+F finds, Enter and F3 go on to the next match; Ctrl+H puts the cursor in the replace field.
    await page.evaluate(() => studio.editor.view.dispatch({ selection: { anchor: 0 } }));
    await page.evaluate(() => studio.editor.view.focus());
    await page.keyboard.press("Control+f");
    await page.keyboard.type("right_wrist");
    const selected = () => page.evaluate(() => studio.editor.view.state.selection.main.from);
    await page.keyboard.press("Enter");
    assert.equal(await selected(), text.indexOf("right_wrist"));
    await page.keyboard.press("F3");
    assert.equal(await selected(), text.indexOf("right_wrist", text.indexOf("right_wrist") + 1));
    // The search panel, its matches and a completion list with its description pass the accessibility check.
    await page.evaluate((at) => {
      studio.editor.view.focus();
      studio.editor.view.dispatch({ selection: { anchor: at } });
    }, text.indexOf('"cooldown_ms"') + 2);
    await page.keyboard.press("Control+Space");
    await page.waitForSelector(".cm-completionInfo");
    assert.deepEqual(await accessibility(page), []);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Control+h");
    assert.equal(await page.evaluate(() => document.activeElement.name), "replace");
    await page.keyboard.press("Escape");
    assert.equal(await page.locator(".cm-search").count(), 0);
    assert.equal(await page.locator("#config-message").textContent(), "OK: 7 inputs loaded");
  });

  await check("a proposal adds only its input to the user's text, selected, and the replay goes to where it fires", async () => {
    const text = readFileSync(join(root, "examples", "gestures.json"), "utf8");
    await page.evaluate((value) => studio.editor.setText(value), text);
    await page.setInputFiles("#recording-file", join(root, "examples", "raise_left", "recording.frames"));
    const packets = readRecording(readFileSync(join(root, "examples", "raise_left", "recording.frames")));
    for (let frame = 0; frame < 20; ++frame) await page.click("#step");
    const box = await page.locator("#timeline").boundingBox();
    const x = (t) => box.x + timelineX(box.width, packets[0].timestampMs, packets.at(-1).timestampMs, t);
    await page.mouse.move(x(1200), box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(x(2000), box.y + box.height / 2, { steps: 4 });
    await page.mouse.up();
    assert.equal(await page.evaluate(() => studio.state.index), 20, "a drag leaves the replay where it was");
    await page.click("#propose");
    await page.waitForFunction(() => document.getElementById("config-message").textContent === "OK: 8 inputs loaded");
    assert.match(await page.locator("#propose-message").textContent(),
      /^Added input "proposed" from 1\.\d\d s–2\.\d\d s: it fires at 1\.88 s \(1880 ms\)\.$/);
    assert.equal(await page.locator("#input option:checked").textContent(), "proposed");
    const { edited, selected } = await page.evaluate(() => {
      const { state } = studio.editor.view;
      return { edited: state.doc.toString(), selected: state.sliceDoc(state.selection.main.from, state.selection.main.to) };
    });
    // The user's text up to its last input and after the array is as it was.
    const end = text.lastIndexOf("}", text.lastIndexOf("]")) + 1;
    assert.equal(edited.slice(0, end), text.slice(0, end));
    assert.equal(edited.slice(edited.length - (text.length - end)), text.slice(end));
    assert.equal(JSON.parse(selected).id, "proposed");
    assert.deepEqual(JSON.parse(edited).inputs.at(-1), JSON.parse(selected));
    // The replay stands on the frame where the proposal fires.
    assert.equal(await page.evaluate(() => studio.session.packet.timestampMs), 1880);
    assert.match(await logText(page), /^ +1880 ms {2}event {5}proposed {2}"proposed"\n?$/m);
    await page.click("#to-end");
    assert.match(await logText(page), /^ +1880 ms {2}event {5}proposed {2}"proposed"$/m);
  });

  await check("the timeline takes the keyboard: arrows step, Home and End, space plays; the pointer names what is under it", async () => {
    await page.focus("#timeline");
    const where = () => page.evaluate(() => [studio.state.index, studio.state.packets.length]);
    await page.keyboard.press("Home");
    assert.deepEqual((await where())[0], 0);
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowLeft");
    assert.equal((await where())[0], 1);
    await page.keyboard.press("End");
    const [index, length] = await where();
    assert.equal(index, length);
    assert.match(await page.locator("#timeline").getAttribute("aria-valuetext"), /^\d+\.\d\d s of \d+\.\d\d s, frame \d+ of \d+$/);
    await page.keyboard.press("Home");
    await page.keyboard.press(" ");
    await page.waitForFunction(() => studio.state.index > 3);
    await page.keyboard.press(" ");
    assert.equal(await page.evaluate(() => studio.state.playing), false);
    // The pointer over an event's mark names the time and the event.
    const { box, start, end, mark } = await page.evaluate(() => ({
      box: document.getElementById("timeline").getBoundingClientRect().toJSON(), start: studio.state.packets[0].timestampMs,
      end: studio.state.packets.at(-1).timestampMs, mark: studio.state.marks.find((m) => m.kind === "event") }));
    await page.mouse.move(box.x + timelineX(box.width, start, end, mark.t), box.y + box.height / 2);
    assert.ok((await page.locator("#timeline").getAttribute("title") + " · ").startsWith(`${((mark.t - start) / 1000).toFixed(2)} s · event ${mark.label} · `));
  });

  await check("no person in view is said so, and zones reaching outside the image are warned of", async () => {
    const empty = Array.from({ length: 4 }, (_, i) => Object.assign(new Packet(), { timestampMs: 40 * i, sequence: i + 1, aspect: 4 / 3 }));
    const recording = join(outputs, "empty.frames");
    writeFileSync(recording, recordingBytes(empty));
    await page.setInputFiles("#recording-file", recording);
    await page.click("#to-end");
    assert.match(await page.locator("#status").textContent(), /not calibrated: no person in view \(/);
    // After calibration, a frame with nobody in it: the library's advice and
    // the line `tova replay --explain` prints for a frame it could not track.
    const calibrated = readRecording(readFileSync(join(root, "examples", "raise_left", "recording.frames"))).slice(0, 60);
    const last = calibrated.at(-1);
    const gone = Object.assign(new Packet(), { timestampMs: last.timestampMs + 33, sequence: last.sequence + 1, aspect: last.aspect });
    const untracked = "frame not tracked: left shoulder not usable: visibility 0.00 under 0.6";
    const leaving = join(outputs, "leaving.frames");
    writeFileSync(leaving, recordingBytes([...calibrated, gone]));
    await page.setInputFiles("#recording-file", leaving);
    await page.click("#to-end");
    assert.match(await page.locator("#status").textContent(), new RegExp(`· calibrated at \\d+ ms · no person in view \\(${untracked}\\)$`));
    assert.equal(await page.locator("#explain").textContent(), untracked);
    // A zone as wide as the whole grid cannot fit in the image.
    const config = JSON.parse(readFileSync(join(root, "examples", "gestures.json"), "utf8"));
    config.inputs.push({ id: "everywhere", name: "Anywhere at all", action: "a", steps: [{ id: "s", constraints: [
      { id: "whole_grid", landmark: "left_wrist", cell: [-9, -9, 27, 27], type: "required", priority: "high" }] }] });
    await page.evaluate((text) => studio.editor.setText(text), JSON.stringify(config, null, 2));
    await page.waitForFunction(() => document.getElementById("config-message").textContent === "OK: 8 inputs loaded");
    await page.selectOption("#input", { label: "everywhere" });
    await page.setInputFiles("#recording-file", join(root, "examples", "raise_left", "recording.frames"));
    await page.click("#to-end");
    assert.match(await page.locator("#warning").textContent(), /^everywhere: whole_grid outside the image/);
    await page.selectOption("#input", { label: "raise_left" });
    assert.equal(await page.locator("#warning").textContent(), "");
  });

  await check("a large configuration (10 inputs of 300 constraints) does not stop a recording from opening", async () => {
    // 268 KB as written; its canonical export would exceed the library's 1 MiB.
    const constraints = (n) => Array.from({ length: 300 }, (_, i) => ({ id: `c${n}_${i}`, landmark: "left_wrist",
      cell: [i % 9, Math.floor(i / 9) % 7], type: i % 2 ? "forbidden" : "required", priority: "high" }));
    const large = JSON.stringify({ schema_version: 2, inputs: Array.from({ length: 10 }, (_, n) => ({
      id: `large_${n}`, name: `Large ${n}`, action: "a", steps: [{ id: "s", constraints: constraints(n) }] })) });
    const path = join(outputs, "large.json");
    writeFileSync(path, large);
    execFileSync(tova, ["check", path]);
    await page.setInputFiles("#config-file", path);
    await page.waitForFunction(() => document.getElementById("config-message").textContent === "OK: 10 inputs loaded");
    await page.setInputFiles("#recording-file", join(root, "examples", "raise_left", "recording.frames"));
    await page.click("#to-end");
    assert.match(await logText(page), /^\d+ frames, \d+ events?/m);
    assert.equal(await page.locator("#alert").isHidden(), true);
  });

  await check("an error of a page action is shown to the user", async () => {
    const path = join(outputs, "broken.frames");
    writeFileSync(path, Buffer.alloc(100));
    await page.setInputFiles("#recording-file", path);
    await page.locator("#alert").waitFor();
    assert.match(await page.locator("#alert-text").textContent(), /^broken\.frames: /);
    await page.click("#alert-close");
    assert.equal(await page.locator("#alert").isHidden(), true);

    // A camera the browser may not use is said with what to do, and the button works again.
    await page.evaluate(() => {
      globalThis.realGetUserMedia = navigator.mediaDevices.getUserMedia;
      navigator.mediaDevices.getUserMedia = () => Promise.reject(new DOMException("Permission denied", "NotAllowedError"));
    });
    await page.click("#camera");
    await page.locator("#alert").waitFor();
    assert.match(await page.locator("#alert-text").textContent(), /^the browser may not use the camera: allow it .*\(Permission denied\)$/);
    assert.deepEqual(await page.evaluate(() => [document.getElementById("camera").disabled, studio.state.mode, studio.state.stream]),
      [false, "idle", null]);
    await page.evaluate(() => { navigator.mediaDevices.getUserMedia = globalThis.realGetUserMedia; });
    await page.click("#alert-close");
  });

  await check("the text survives a reload and keeps its file's name for Save; a dropped file opens as what it is", async () => {
    const example = readFileSync(join(root, "examples", "gestures.json"), "utf8");
    const mine = join(outputs, "my moves.json");
    writeFileSync(mine, example.replace('"jump"', '"space"'));
    await page.setInputFiles("#config-file", mine);
    await page.waitForFunction(() => document.getElementById("config-name").textContent === "my moves.json");
    assert.equal(await page.locator("#config-edited").textContent(), "");
    const edited = example.replace('"jump"', '"up"');
    await page.evaluate((text) => studio.editor.setText(text), edited);
    assert.equal(await page.locator("#config-edited").textContent(), "edited");
    const [saved] = await Promise.all([page.waitForEvent("download"), page.keyboard.press("Control+s")]);
    assert.equal(saved.suggestedFilename(), "my moves.json");
    assert.equal(readFileSync(await saved.path(), "utf8"), edited);
    assert.equal(await page.locator("#config-edited").textContent(), "");

    // A text that does not load is kept too, and comes back with its fault shown.
    const broken = edited.replace('"left_wrist"', '"left_wirst"');
    await page.evaluate((text) => studio.editor.setText(text), broken);
    await page.reload();
    await page.waitForSelector("body[data-ready=true]");
    await page.waitForFunction(() => document.getElementById("config-message").className === "error");
    assert.equal(await page.evaluate(() => studio.editor.text()), broken);
    assert.deepEqual(await page.evaluate(() => ["config-name", "config-edited"].map((id) => document.getElementById(id).textContent)),
      ["my moves.json", "edited"]);
    await page.click("#reset-config");
    await page.waitForFunction(() => document.getElementById("config-message").textContent === "OK: 7 inputs loaded");
    assert.equal(await page.evaluate(() => studio.editor.text()), example);

    // Dropped on the editor, a configuration replaces the text under its own
    // name; dropped on the view, a recording replays.
    const drop = (selector, name, bytes) => page.evaluate(([selector, name, bytes]) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], name));
      document.querySelector(selector).dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, [selector, name, [...bytes]]);
    await drop(".cm-content", "dropped.json", readFileSync(mine));
    await page.waitForFunction(() => document.getElementById("config-name").textContent === "dropped.json");
    assert.equal(await page.evaluate(() => studio.editor.text()), readFileSync(mine, "utf8"));
    await drop("#stage", "raise.frames", readFileSync(join(root, "examples", "raise_left", "recording.frames")));
    await page.waitForFunction(() => studio.state.mode === "replay" && studio.state.packets.length === 91);

    // An input's button selects it.
    await page.click("#holds button:text-is('open_arms')");
    assert.equal(await page.locator("#input option:checked").textContent(), "open_arms");
    assert.equal(await page.locator("#holds [aria-pressed=true]").textContent(), "open_arms");
  });

  await check("nothing moves while a recording opens, at three window sizes; screenshots kept", async () => {
    await page.evaluate((text) => studio.editor.setText(text), readFileSync(join(root, "examples", "gestures.json"), "utf8"));
    await page.waitForFunction(() => document.getElementById("config-message").textContent === "OK: 7 inputs loaded");
    const shifts = [];
    for (const [width, height] of [[800, 600], [1280, 800], [1920, 1080]]) {
      await page.setViewportSize({ width, height });
      await page.evaluate(() => studio.page.render());
      await startShifts(page);
      const before = await boxes(page);
      // Recordings of two shapes, one after the other.
      await page.setInputFiles("#recording-file", narrow);
      for (let frame = 0; frame < 30; ++frame) await page.click("#step");
      await page.selectOption("#example", "raise_left");
      await page.waitForFunction(() => studio.state.packets.length > 0 && studio.session.packet === null);
      for (let frame = 0; frame < 60; ++frame) await page.click("#step");
      const after = await boxes(page);
      const shift = await stopShifts(page);
      shifts.push(`${width}x${height}: ${shift.toFixed(4)}`);
      await page.screenshot({ path: join(outputs, `studio-${width}x${height}.png`) });
      assert.deepEqual(after, before, `${width}x${height}: boxes moved`);
      assert.equal(shift, 0, `${width}x${height}: layout shift`);
      assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth), `${width}x${height}: page wider than the window`);
    }
    // A narrow window stacks the configuration under the view.
    await page.setViewportSize({ width: 800, height: 600 });
    const [view, side] = await Promise.all(["#view", "#side"].map((id) => page.locator(id).boundingBox()));
    assert.ok(side.y >= view.y + view.height, "narrow: the configuration is not under the view");
    await page.setViewportSize({ width: 1280, height: 900 });
    console.log(`  layout shift while a recording opens: ${shifts.join(", ")}`);
  });

  await check("the accessibility checker finds nothing serious or critical", async () => {
    await page.setInputFiles("#recording-file", join(root, "examples", "raise_left", "recording.frames"));
    for (let frame = 0; frame < 60; ++frame) await page.click("#step");
    const broken = readFileSync(join(root, "examples", "gestures.json"), "utf8").replace('"left_wrist"', '"left_wirst"');
    await page.evaluate((text) => studio.editor.setText(text), broken);
    await page.waitForFunction(() => document.getElementById("config-message").className === "error");
    const findings = await accessibility(page);
    await page.evaluate((text) => studio.editor.setText(text), readFileSync(join(root, "examples", "gestures.json"), "utf8"));
    assert.deepEqual(findings, []);
  });

  let liveLog = "";
  await check("on a real person the page calibrates and a zone at the shoulders fires", async () => {
    await page.setInputFiles("#config-file", shouldersConfig);
    await page.waitForFunction(() => document.getElementById("config-message").textContent.startsWith("OK"));
    await page.click("#camera");
    await page.waitForFunction(() => !document.getElementById("record").disabled);
    // The replays before left nothing on the timeline.
    assert.deepEqual(await page.evaluate(() => [studio.state.packets.length, studio.state.marks.length]), [0, 0]);
    await startShifts(page);
    const before = await boxes(page);
    await page.click("#record");
    await page.waitForFunction(() => document.getElementById("status").textContent.includes("recording"));
    await page.waitForFunction(() => document.getElementById("calibration").getAttribute("aria-valuenow") !== "0", null,
      { timeout: 240_000, polling: 200 });
    const progress = await page.locator("#calibration").getAttribute("aria-valuetext");
    await page.waitForFunction(() => document.getElementById("log").textContent.includes("event"), null,
      { timeout: 240_000, polling: 1000 });
    const shift = await stopShifts(page);
    console.log(`  layout shift while calibrating live: ${shift.toFixed(4)} (progress seen: "${progress}")`);
    assert.match(progress, /^(stand still: \d+ of \d+ (ms|still frames)|calibrated)$/);
    assert.deepEqual(await boxes(page), before);
    assert.equal(shift, 0);
    liveLog = await logText(page);
    assert.match(liveLog, /^ +\d+ ms {2}calibrated$/m);
    assert.match(liveLog, /^ +\d+ ms {2}event {5}shoulders {2}"seen"$/m);
  });

  await check("the page's recording replays natively, and in the page from the Example menu, with the same calibration and events", async () => {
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
    // The recording is offered for replay in the page too, and replays there as natively.
    const value = await page.locator("#recorded option").last().getAttribute("value");
    await page.selectOption("#example", value);
    await page.waitForFunction(() => studio.state.mode === "replay");
    await page.click("#to-end");
    assert.equal(await logText(page), [...native, summary].join("\n"));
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
