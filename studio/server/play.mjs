// Play from the page: one `tova play CONFIG - --output X` per Play socket,
// fed with the live packets, its output lines sent back to the page.
//
// The page sends JSON text messages:
//   {"start": {"config": "<configuration text>", "output": "log" | "x11" | "uinput"}}
//   {"stop": true}
// and receives:
//   {"started": {"output": X, "pid": N}}        the child runs
//   {"line": "...", "wall": MS}                 one line it printed, MS the
//                                               wall clock (ms since 1970)
//                                               when the server read it
//   {"error": "..."}                            a refused request, or a line
//                                               the child printed on stderr
//   {"exit": CODE, "signal": NAME}              the child ended
// Stopping, a closed socket or the server's end stop the child with SIGTERM,
// on which tova play releases every key it holds.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

export const OUTPUTS = ["log", "x11", "uinput"];

/** The running children, stopped when the server ends. */
const children = new Set();

export function stopAllPlays() {
  for (const child of children) child.kill("SIGTERM");
}

/** Serves one Play connection: `tova` is the tool's path, `hub` the packet hub. */
export function servePlay(connection, { tova, hub }) {
  let child = null;

  const stop = () => child?.kill("SIGTERM");

  function start({ config, output }) {
    if (child !== null) return connection.sendJson({ error: "Play is already running" });
    if (typeof config !== "string" || config.length === 0) return connection.sendJson({ error: "no configuration to play" });
    if (!OUTPUTS.includes(output)) return connection.sendJson({ error: `unknown output ${JSON.stringify(output)}: one of ${OUTPUTS.join(", ")}` });
    // A folder only this user can enter, removed with the child.
    const folder = mkdtempSync(join(tmpdir(), "tova-play-"));
    const file = join(folder, "configuration.json");
    writeFileSync(file, config, { mode: 0o600 });
    const running = spawn(tova, ["play", file, "-", "--output", output], { stdio: ["pipe", "pipe", "pipe"] });
    child = running;
    children.add(running);
    running.stdin.on("error", () => {});   // a child that ended early: its packets have nowhere to go
    hub.add(running.stdin);
    createInterface({ input: running.stdout }).on("line", (line) => connection.sendJson({ line, wall: Date.now() }));
    createInterface({ input: running.stderr }).on("line", (line) => connection.sendJson({ error: line }));
    running.on("error", (error) => connection.sendJson({ error: `cannot run ${tova}: ${error.message}` }));
    running.on("close", (code, signal) => {
      hub.remove(running.stdin);
      children.delete(running);
      rmSync(folder, { recursive: true, force: true });
      child = null;
      connection.sendJson({ exit: code, signal });
    });
    connection.sendJson({ started: { output, pid: running.pid } });
    return undefined;
  }

  connection.on("message", (data, binary) => {
    let request = null;
    try {
      request = binary ? null : JSON.parse(data.toString("utf8"));
    } catch {
      request = null;
    }
    if (request?.start) start(request.start);
    else if (request?.stop) stop();
    else connection.sendJson({ error: "expected {\"start\": {...}} or {\"stop\": true}" });
  });
  connection.on("close", stop);
}
