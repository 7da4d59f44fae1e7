// Records the real-detector fixtures of tests/data/real: each video of
// tools/real-footage.sh plays as the camera of the studio in headless
// Chromium (lite model, ?step=66), the page records FRAMES frames and the
// download is saved as NAME.frames beside NAME.expected.txt, its replay by
// the native tool against examples/gestures.json. Run through
// `tools/real-footage.sh record`.
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { download, launch, openStudio, startServer } from "../studio/test/browser.mjs";

const FRAMES = 24;
const FOOTAGE = ["movie", "astronaut", "standing"];

const option = (name) => {
  const index = process.argv.indexOf(name);
  if (index < 0) throw new Error(`missing ${name}`);
  return resolve(process.argv[index + 1]);
};
const footage = option("--footage");
const tova = option("--tova");
const output = option("--output");
const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
mkdirSync(output, { recursive: true });

const server = await startServer();
try {
  const only = process.argv.includes("--only") ? process.argv[process.argv.indexOf("--only") + 1] : null;
  for (const name of FOOTAGE.filter((name) => only === null || name === only)) {
    const { browser, page, offsite } = await launch({ camera: join(footage, `${name}.y4m`) });
    try {
      page.setDefaultTimeout(300_000);
      await openStudio(page, server.url, "?step=66&complexity=0");
      await page.click("#camera");
      await page.waitForFunction(() => !document.getElementById("record").disabled);
      await page.click("#record");
      await page.waitForFunction((frames) => {
        const match = document.getElementById("status").textContent.match(/recording (\d+) frames/);
        return match !== null && Number(match[1]) >= frames;
      }, FRAMES, { timeout: 300_000, polling: 500 });
      const recording = join(output, `${name}.frames`);
      await download(page, () => page.click("#record"), recording);
      if (offsite.length > 0) throw new Error(`the page asked for ${offsite.join(", ")}`);
      const replay = execFileSync(tova, ["replay", join(root, "examples", "gestures.json"), recording], { encoding: "utf8" });
      writeFileSync(join(output, `${name}.expected.txt`), replay);
      console.log(`${name}: ${replay.trimEnd().split("\n").at(-1)}`);
    } finally {
      await browser.close();
    }
  }
} finally {
  server.close();
}
