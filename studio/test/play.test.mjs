// The Play panel and the page's packets in headless Chromium, without a
// camera: packets fed to the page as live ones reach a local subscriber
// whole and in order through the server, and Play presses (in the log) the
// key of a held gesture, shows it down with the time from packet to key, and
// releases it on Stop; no request leaves 127.0.0.1.
//
//   node studio/test/play.test.mjs [--tova build/dev/tools/tova]
//
// Ends with the line "N passed, N failed".
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { livePackets, readSession } from "../../bindings/js/lib/live.js";
import { spawn } from "node:child_process";
import { launch, openStudio } from "./browser.mjs";
import { playTool } from "./play-tool.mjs";
import { check, finish } from "./checks.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");
const index = process.argv.indexOf("--tova");
const tova = playTool(index > 0 ? resolve(process.argv[index + 1]) : undefined);
// The test's server keeps its session file to itself.
process.env.XDG_RUNTIME_DIR = mkdtempSync(join(tmpdir(), "tova-rt-"));


const recording = readFileSync(join(root, "examples", "raise_left", "recording.frames"));
// Feeds packets [from, to) of raise_left to the page's session as if the camera made them.
const feedLive = (page, from, to) => page.evaluate(async ([from, to]) => {
  const { readRecording } = await import("tova");
  const bytes = new Uint8Array(await (await fetch("/examples/raise_left/recording.frames")).arrayBuffer());
  const mode = studio.state.mode;
  studio.state.mode = "live";
  // At a camera's pace: the page drops packets the server cannot take at once.
  for (const packet of readRecording(bytes).slice(from, to)) {
    studio.session.feed(packet);
    await new Promise((done) => setTimeout(done, 20));
  }
  studio.state.mode = mode;
}, [from, to]);

// The studio's server on free ports, running `tool` for Play.
async function startServer(tool) {
  const child = spawn(process.execPath, [join(root, "studio", "server.mjs"), "--port", "0", "--tova", tool],
    { stdio: ["ignore", "pipe", "inherit"] });
  process.on("exit", () => child.kill());
  let output = "";
  child.stdout.on("data", (chunk) => { output += chunk; });
  for (let i = 0; i < 500 && !/token \w+\n/.test(output); ++i) await new Promise((done) => setTimeout(done, 20));
  const url = output.match(/http:\/\/127\.0\.0\.1:\d+\//)?.[0];
  if (!url) throw new Error(`the studio server did not start: ${output}`);
  return { url, close: () => child.kill() };
}

const server = await startServer(tova);
const { browser, page, offsite } = await launch();
page.setDefaultTimeout(60_000);
try {
  const errors = await openStudio(page, server.url);
  const session = readSession();

  await check("the page carries the run's token, and its live packets reach a subscriber whole and in order", async () => {
    assert.equal(await page.locator('meta[name="tova-token"]').getAttribute("content"), session.token);
    const received = [];
    const reader = livePackets();
    const reading = (async () => {
      for await (const packet of reader) if (received.push(packet) === 91) break;
    })();
    // The reader is subscribed once the server says so.
    await new Promise((done) => setTimeout(done, 300));
    await page.waitForSelector("#play-panel[data-packets=open]", { state: "attached" });
    await feedLive(page, 0, 91);
    await reading;
    assert.deepEqual(Buffer.concat(received.map((p) => p.bytes)), recording);
  });

  await check("Play presses the held gesture's key, shows it down with its delay, and releases it on Stop", async () => {
    const config = JSON.parse(readFileSync(join(root, "examples", "gestures.json"), "utf8"));
    config.inputs[0].action_mode = "hold";
    await page.evaluate((text) => studio.editor.setText(text), JSON.stringify(config, null, 2));
    await page.click("#tab-play");
    await page.selectOption("#play-output", "log");
    await page.click("#play-start");
    await page.waitForFunction(() => document.getElementById("play-status").textContent.startsWith("playing to log"));
    // raise_left fires at 1760 ms and holds the space key while the hand stays up.
    await feedLive(page, 0, 55);
    await page.waitForFunction(() => document.getElementById("play-keys").textContent.includes("space"));
    assert.match(await page.locator("#play-latency").textContent(), /^packet to key: \d+ ms \(median \d+ ms of \d+\)$/);
    await page.click("#play-start");
    await page.waitForFunction(() => document.getElementById("play-status").textContent.startsWith("stopped"));
    assert.equal(await page.locator("#play-keys li").count(), 0);
    const log = await page.locator("#play-log").textContent();
    assert.match(log.slice(log.search(/down\s+0x20/)), /up\s+0x20/);
  });

  await check("the page raised no error and made no request outside 127.0.0.1", () => {
    assert.deepEqual(errors, []);
    assert.deepEqual(offsite, []);
  });
} finally {
  await browser.close();
  server.close();
}
finish();
