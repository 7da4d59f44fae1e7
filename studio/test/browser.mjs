// Shared by the browser test and the real-footage recorder: the studio's
// server on a free port, and Debian's Chromium, headless, with an optional
// video file as its camera and every request outside 127.0.0.1 refused and
// remembered.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const studio = join(dirname(fileURLToPath(import.meta.url)), "..");
export const CHROMIUM = process.env.CHROMIUM ?? "/usr/bin/chromium";

/**
 * Starts studio/server.mjs on a free port; resolves to {url, close()}. Its
 * session file goes to a private folder, so a studio the user has open keeps
 * its own.
 */
export async function startServer() {
  const runtime = mkdtempSync(join(tmpdir(), "tova-studio-test-"));
  const child = spawn(process.execPath, [join(studio, "server.mjs"), "--port", "0"], {
    stdio: ["ignore", "pipe", "inherit"], env: { ...process.env, XDG_RUNTIME_DIR: runtime } });
  // The server goes when this process goes, however it ends.
  process.on("exit", () => { child.kill(); rmSync(runtime, { recursive: true, force: true }); });
  let output = "";
  for await (const chunk of child.stdout) {
    output += chunk;
    const match = output.match(/http:\/\/127\.0\.0\.1:\d+\//);
    if (match) return { url: match[0], close: () => child.kill() };
  }
  throw new Error(`the studio server did not start: ${output}`);
}

const local = (address) => {
  const url = new URL(address);
  return url.protocol === "data:" || url.protocol === "blob:" || url.hostname === "127.0.0.1";
};

/**
 * Chromium with `camera` (a .y4m or .mjpeg file, or null) as its only
 * camera. Resolves to {browser, page, offsite}: `offsite` lists every
 * request the page tried outside 127.0.0.1 (each was aborted).
 */
export async function launch({ camera = null, width = 1280, height = 900 } = {}) {
  const args = ["--use-fake-ui-for-media-stream", "--use-fake-device-for-media-stream"];
  if (camera) args.push(`--use-file-for-fake-video-capture=${camera}`);
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args });
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width, height } });
  const offsite = [];
  await context.route("**/*", (route) => {
    const address = route.request().url();
    if (local(address)) return route.continue();
    offsite.push(address);
    return route.abort("blockedbyclient");
  });
  const page = await context.newPage();
  page.on("request", (request) => {
    if (!local(request.url()) && !offsite.includes(request.url())) offsite.push(request.url());
  });
  return { browser, page, offsite };
}

/** Opens the studio at `url` with `query` and waits until it is ready. */
export async function openStudio(page, url, query = "") {
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(url + query);
  await page.waitForSelector("body[data-ready=true]", { timeout: 60_000 }).catch((error) => {
    throw new Error(`the studio did not get ready: ${errors.join("; ") || error.message}`);
  });
  return errors;
}

/** Waits for the download that `action` starts and returns its bytes' path. */
export async function download(page, action, path) {
  const [file] = await Promise.all([page.waitForEvent("download", { timeout: 300_000 }), action()]);
  await file.saveAs(path);
  return path;
}

