// The package as a user gets it: packed, installed into a fresh project,
// running the documentation's example; and the browser entry with the
// module bytes handed in.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { CONFIG, ROOT } from "./support.mjs";

const npm = (() => {
  try {
    execFileSync("npm", ["--version"], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
})();

test("the packed package installs and runs the documented example", npm ? {} : { skip: "npm is not installed" }, () => {
  const project = mkdtempSync(join(tmpdir(), "tova-npm-"));
  const quiet = { cwd: project, stdio: "pipe", env: { ...process.env, npm_config_cache: join(project, ".npm") } };
  execFileSync("npm", ["pack", join(ROOT, "bindings", "js"), "--pack-destination", project], quiet);
  const tarball = readdirSync(project).find((name) => name.endsWith(".tgz"));
  writeFileSync(join(project, "package.json"), JSON.stringify({ name: "host", private: true, type: "module" }));
  execFileSync("npm", ["install", "--offline", "--no-audit", "--no-fund", join(project, tarball)], quiet);

  const guide = readFileSync(join(ROOT, "docs", "javascript.md"), "utf8");
  const example = guide.match(/```js\n(.*?)```/s)[1];
  writeFileSync(join(project, "example.mjs"), example);
  const lines = execFileSync("node", [join(project, "example.mjs")], { cwd: ROOT, encoding: "utf8" }).split("\n");
  assert.equal(lines[0], "1760 raise_left jump");
  assert.match(lines.slice(1).join(" "), /x: 0\.59\d*,\s+y: 0\.76/);
});

test("the browser entry runs with the module bytes handed in", async () => {
  const { loadTova } = await import("../browser.js");
  const tova = await loadTova({ wasmBinary: readFileSync(new URL("../dist/tova.wasm", import.meta.url)) });
  const tracker = new tova.Tracker(CONFIG);
  assert.deepEqual(tracker.update(new tova.Packet()), []);
  tracker.dispose();
});
