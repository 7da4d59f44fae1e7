// The live packet example against a stand-in studio that sends a recording's
// packets after the token handshake; the reader's refusals are tested with
// the studio's own server (studio/test/server.test.mjs).
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";
import { sessionPath } from "../node.js";
import { CONFIG_PATH, ROOT } from "./support.mjs";

const TOKEN = "5e".repeat(32);

test("the example prints the events of the live packets, and says when no studio runs", async () => {
  const recording = readFileSync(join(ROOT, "examples", "raise_left", "recording.frames"));
  const studio = createServer((socket) => {
    socket.once("data", (line) => socket.end(line.toString() === `tova-packets 1 ${TOKEN}\n` ? Buffer.concat([Buffer.from("ok\n"), recording]) : "denied\n"));
  });
  await new Promise((done) => studio.listen(0, "127.0.0.1", done));
  const runtime = mkdtempSync(join(tmpdir(), "tova-rt-"));
  const env = { ...process.env, XDG_RUNTIME_DIR: runtime };
  const session = sessionPath(env);
  assert.equal(session, join(runtime, "tova", "studio.json"));
  mkdirSync(join(runtime, "tova"), { mode: 0o700 });
  writeFileSync(session, JSON.stringify({ url: "http://127.0.0.1:1/", packets_port: studio.address().port, token: TOKEN }), { mode: 0o600 });
  const example = join(ROOT, "bindings", "js", "examples", "live.mjs");
  const run = promisify(execFile);
  try {
    const { stdout } = await run(process.execPath, [example, CONFIG_PATH], { env });
    assert.equal(stdout, "    1760 ms  raise_left  jump\n");
  } finally {
    studio.close();
  }
  await assert.rejects(run(process.execPath, [example, CONFIG_PATH], { env: { ...env, XDG_RUNTIME_DIR: join(runtime, "none") } }),
    (error) => error.code === 1 && /^live: no tova studio is running/.test(error.stderr));
});
