// The web player in headless Chromium: a small game page of the project's own
// (game.html) plays recordings through tova.Player, and the keydown and keyup
// events it hears are those of `tova play --output log` for the same
// recording, in order, with their key, code, legacy keyCode and modifiers;
// a page hidden with keys down releases them. The page and the package are
// served from 127.0.0.1 by the test; any other request fails the test.
//
//   TOVA_TOOL=build/dev/tools/tova node --test bindings/js/tests/browser/play.browser.mjs
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, sep } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { loadTova } from "../../node.js";

const PACKAGE = realpathSync(fileURLToPath(new URL("../../", import.meta.url)));
const ROOT = join(PACKAGE, "..", "..");
const TOOL = process.env.TOVA_TOOL;
const CHROMIUM = process.env.CHROMIUM ?? "/usr/bin/chromium";
const tova = await loadTova();
const folder = mkdtempSync(join(tmpdir(), "tova-web-play-"));

// What the game page is served, set by each test.
const served = { config: "", recording: new Uint8Array() };
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".mjs": "text/javascript", ".wasm": "application/wasm" };

// The page, the configuration and recording of the test, and the package's
// browser files; nothing else, and only to a request for this very address.
function serve(request, response, port) {
  const fail = (status) => response.writeHead(status).end();
  if (request.headers.host !== `127.0.0.1:${port}`) return fail(421);
  const path = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
  let body;
  let type;
  if (path === "/") [body, type] = [readFileSync(join(PACKAGE, "tests/browser/game.html")), TYPES[".html"]];
  else if (path === "/config.json") [body, type] = [served.config, "application/json"];
  else if (path === "/recording.frames") [body, type] = [served.recording, "application/octet-stream"];
  else if (path.startsWith("/pkg/")) {
    let file;
    try {
      file = realpathSync(join(PACKAGE, path.slice("/pkg/".length)));
    } catch {
      return fail(404);
    }
    const allowed = [join(PACKAGE, "browser.js"), join(PACKAGE, "lib") + sep, join(PACKAGE, "dist") + sep];
    if (!allowed.some((prefix) => file === prefix || (prefix.endsWith(sep) && file.startsWith(prefix)))) return fail(403);
    [body, type] = [readFileSync(file), TYPES[extname(file)] ?? "application/octet-stream"];
  } else return fail(404);
  response.writeHead(200, { "content-type": type, "cache-control": "no-store" }).end(body);
}

let server;
let url;
let browser;
let page;
const offsite = [];

before(async () => {
  server = createServer((request, response) => serve(request, response, server.address().port));
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  url = `http://127.0.0.1:${server.address().port}/`;
  browser = await chromium.launch({ executablePath: CHROMIUM, headless: true });
  const context = await browser.newContext();
  await context.route("**/*", (route) => {
    const address = new URL(route.request().url());
    if (address.hostname === "127.0.0.1") return route.continue();
    offsite.push(address.href);
    return route.abort("blockedbyclient");
  });
  page = await context.newPage();
  page.on("pageerror", (error) => offsite.push(`page error: ${error.message}`));
});

after(async () => {
  await browser?.close();
  server?.close();
  assert.deepEqual(offsite, [], "requests outside 127.0.0.1, or page errors");
});

async function playInPage(config, recording, query = "") {
  served.config = config;
  served.recording = readFileSync(recording);
  await page.goto(url + query);
  await page.waitForFunction(() => window.game?.done, null, { timeout: 60_000 });
  return page.evaluate(() => window.game);
}

/** What the game hears for a timeline: each key's events, text as a keydown and keyup per character. */
function heard(timeline) {
  const byCode = new Map(tova.keys.map((key) => [key.code, key]));
  const modifierOf = { Control: "ctrl", Shift: "shift", Alt: "alt", Meta: "meta" };
  const down = new Set();
  const line = (type, key, code, keyCode) => {
    const modifiers = ["ctrl", "shift", "alt", "meta"].filter((m) => [...down].some((c) => modifierOf[byCode.get(c).key] === m));
    return `${type} ${JSON.stringify(key)} ${code || "-"} ${keyCode} ${modifiers.join("+") || "-"}`;
  };
  const lines = [];
  // As a keyboard reports them: a modifier's own keydown has its flag set, its keyup not.
  for (const entry of timeline) {
    if (entry.kind === "down") down.add(entry.key);
    if (entry.kind === "up") down.delete(entry.key);
    if (entry.kind === "down" || entry.kind === "up") {
      const key = byCode.get(entry.key);
      lines.push(line(entry.kind === "down" ? "keydown" : "keyup", key.key, key.domCode, entry.key));
    }
    if (entry.kind === "text") {
      for (const character of entry.text) lines.push(line("keydown", character, "", 0), line("keyup", character, "", 0));
    }
  }
  return lines;
}

// A held shortcut with modifiers after a text, a repeated key, two keys and
// a non-ASCII text, and a held space.
const KEYS = (() => {
  const document = JSON.parse(readFileSync(join(ROOT, "examples/gestures.json"), "utf8"));
  const input = (id) => document.inputs.find((i) => i.id === id);
  Object.assign(input("raise_left"), { action_mode: "hold", keyboard: [{ text: "go" }, { keys: [17, 16, 65] }] });
  Object.assign(input("thumbs_up"), { action_mode: "repeat", repeat_interval_ms: 200, keyboard: [{ keys: [38] }] });
  input("right_only").keyboard = [{ keys: [18, 9] }, { text: "é ✓" }];
  Object.assign(input("open_arms"), { action_mode: "hold", keyboard: [{ keys: [32] }] });
  return JSON.stringify(document);
})();

test("the game hears the keys of tova play's log for the same recording", { skip: !TOOL && "TOVA_TOOL is not set" }, async () => {
  const config = join(folder, "keys.json");
  writeFileSync(config, KEYS);
  for (const name of ["raise_left", "thumbs_up", "right_only", "open_arms"]) {
    const recording = join(ROOT, "examples", name, "recording.frames");
    const out = execFileSync(TOOL, ["play", config, recording, "--fast", "--output", "log", "--json"], { encoding: "utf8" });
    const tool = out.trim().split("\n").map((line) => JSON.parse(line)).filter((entry) => entry.kind !== "end");
    const game = await playInPage(KEYS, recording);
    assert.deepEqual(game.timeline, tool, name);
    const expected = heard(tool);
    assert.ok(expected.length > 0, name);
    assert.deepEqual(game.log, expected, name);
  }
});

test("hiding the page releases every key", async () => {
  const game = await playInPage(KEYS, join(ROOT, "examples/raise_left/recording.frames"), "?until=2000");
  assert.deepEqual(game.log.slice(-1), ['keydown "a" KeyA 65 ctrl+shift']);
  await page.evaluate(() => dispatchEvent(new PageTransitionEvent("pagehide")));
  const log = await page.evaluate(() => window.game.log.slice(-3));
  assert.deepEqual(log, ['keyup "a" KeyA 65 ctrl+shift', 'keyup "Shift" ShiftLeft 16 ctrl', 'keyup "Control" ControlLeft 17 -']);
});
