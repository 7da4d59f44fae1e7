// The studio's server without a browser: who it refuses (a foreign Origin, a
// rebinding Host, a missing or wrong token on the WebSockets and the packet
// port, a `..` path, a link out of a served folder), the session file it
// leaves for local programs, the packets it passes on (whole, to every
// subscriber, a slow one never holding up the others) and the Play child,
// which ends when the page stops it or goes.
//
//   node --test studio/test/server.test.mjs
//
// Play runs TOVA_TOOL when it has the play command, else a stand-in.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { once } from "node:events";
import { cpSync, chownSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, symlinkSync, writeFileSync } from "node:fs";
import { request } from "node:http";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";
import { LiveError, livePackets } from "../../bindings/js/lib/live.js";
import { playTool } from "./play-tool.mjs";
import { openSocket } from "./socket-client.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const ROOT = resolve(here, "..", "..");
const TOOL = playTool(process.env.TOVA_TOOL);
const PACKET_SIZE = 2096;

/** A packet whose every byte after the header says which it is: sequence n, time 100 n ms. */
function packet(n) {
  const bytes = Buffer.alloc(PACKET_SIZE, n % 251);
  bytes.writeBigInt64LE(BigInt(100 * n), 0);
  bytes.writeBigUInt64LE(BigInt(n), 8);
  bytes.writeFloatLE(4 / 3, 16);
  bytes.writeUInt32LE(0, 20);
  bytes.writeUInt32LE(0, 24);
  return bytes;
}
const isPacket = (bytes, n) => bytes.length === PACKET_SIZE && bytes.equals(packet(n));

/**
 * Starts server.mjs of the project at `root` on free ports with its session
 * in a fresh runtime folder. Resolves to {port, packetsPort, token, session,
 * child, output(), stop()}, or rejects with what it printed when it exits.
 */
async function startStudio({ root = ROOT, tova = TOOL, runtime = mkdtempSync(join(tmpdir(), "tova-rt-")) } = {}) {
  const child = spawn(process.execPath, [join(root, "studio", "server.mjs"), "--port", "0", "--packets-port", "0", "--tova", tova],
    { env: { ...process.env, XDG_RUNTIME_DIR: runtime }, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  child.stdout.on("data", (chunk) => { output += chunk; });
  child.stderr.on("data", (chunk) => { output += chunk; });
  const exited = once(child, "exit");
  for (;;) {
    const match = output.match(/http:\/\/127\.0\.0\.1:(\d+)\/ {2}packets on 127\.0\.0\.1:(\d+) {2}token ([0-9a-f]{64})\n/);
    if (match) {
      return { port: Number(match[1]), packetsPort: Number(match[2]), token: match[3], child, runtime,
        session: join(runtime, "tova", "studio.json"), output: () => output,
        stop: async () => { child.kill("SIGTERM"); await exited; } };
    }
    const settled = await Promise.race([exited.then(() => "exited"), new Promise((done) => setTimeout(done, 20))]);
    if (settled === "exited") throw new Error(`the server ended: ${output}`);
  }
}

/** GET `path` with a Host header of our choosing ("": none); resolves to {status, body}. */
function get(port, path, host = `127.0.0.1:${port}`) {
  return new Promise((resolve, reject) => {
    const headers = host === "" ? {} : { host };
    request({ host: "127.0.0.1", port, path, headers, setHost: false, agent: false }, (response) => {
      let body = "";
      response.on("data", (chunk) => { body += chunk; });
      response.on("end", () => resolve({ status: response.statusCode, body }));
    }).on("error", reject).end();
  });
}

/** The page's packet socket, open and authorised. */
async function pageSocket(studio, path = "/packets") {
  const opened = await openSocket(studio.port, path, { protocols: ["tova", `token.${studio.token}`] });
  assert.equal(opened.status, 101);
  return opened.socket;
}

/** A raw subscriber on the packet port after `line`; resolves to {answer, socket, received()}. */
async function subscribe(studio, line = `tova-packets 1 ${studio.token}\n`) {
  const socket = connect(studio.packetsPort, "127.0.0.1");
  await once(socket, "connect");
  let data = Buffer.alloc(0);
  socket.on("data", (chunk) => { data = Buffer.concat([data, chunk]); });
  socket.write(line);
  const ended = once(socket, "close");
  while (!data.includes(0x0a)) await Promise.race([once(socket, "data"), ended]);
  const end = data.indexOf(0x0a);
  const answer = data.subarray(0, end).toString();
  return { answer, socket, ended, received: () => data.subarray(end + 1) };
}

const until = async (condition, what) => {
  for (let i = 0; i < 500; ++i) {
    if (await condition()) return;
    await new Promise((done) => setTimeout(done, 20));
  }
  throw new Error(`timed out waiting for ${what}`);
};

let studio;
before(async () => { studio = await startStudio(); });
after(async () => { await studio?.stop(); });

test("the session file holds the address and token, for this user alone, and goes with the server", async () => {
  const own = await startStudio();
  const saved = JSON.parse(readFileSync(own.session, "utf8"));
  assert.deepEqual(saved, { url: `http://127.0.0.1:${own.port}/`, packets_port: own.packetsPort, token: own.token });
  assert.equal(statSync(own.session).mode & 0o777, 0o600);
  assert.equal(statSync(dirname(own.session)).mode & 0o777, 0o700);
  // The token is printed once, on the start line, and nowhere else.
  assert.equal(own.output().split(own.token).length, 2);
  await own.stop();
  assert.throws(() => statSync(own.session), { code: "ENOENT" });
});

test("the server refuses a session folder that is a link or another user's", async (t) => {
  const runtime = mkdtempSync(join(tmpdir(), "tova-rt-"));
  mkdirSync(join(runtime, "elsewhere"));
  symlinkSync(join(runtime, "elsewhere"), join(runtime, "tova"));
  await assert.rejects(startStudio({ runtime }), /tova is not a folder of its own \(a link\?\)/);
  rmSync(join(runtime, "tova"));
  mkdirSync(join(runtime, "tova"), { mode: 0o700 });
  try {
    chownSync(join(runtime, "tova"), 65534, 65534);
  } catch {
    t.skip("only root can give the folder to another user");
    return;
  }
  await assert.rejects(startStudio({ runtime }), /belongs to another user/);
});

test("HTTP requests must name the server in Host", async () => {
  const cases = [
    [`127.0.0.1:${studio.port}`, 200],
    [`localhost:${studio.port}`, 200],
    [`attacker.example:${studio.port}`, 421],   // a rebinding page's own name
    ["127.0.0.1", 421],
    [`127.0.0.1:${studio.port + 1}`, 421],
    ["", 400],                                  // HTTP/1.1 without Host: refused by the parser
  ];
  for (const [host, status] of cases) assert.equal((await get(studio.port, "/", host)).status, status, `Host: ${host}`);
});

test("the page carries the token; paths out of the served folders are not found", async () => {
  const page = await get(studio.port, "/");
  assert.match(page.body, new RegExp(`<meta name="tova-token" content="${studio.token}">`));
  assert.equal((await get(studio.port, "/examples/gestures.json")).status, 200);
  assert.equal((await get(studio.port, "/schema/tova.schema.json")).status, 200);
  for (const path of ["/../README.md", "/schema/../README.md", "/%2e%2e/README.md", "/examples/../../README.md", "/examples/..%2f..%2fREADME.md",
    "/tova/../../README.md", "/node_modules/../server.mjs", "/server.mjs", "/examples/%00"]) {
    const answer = await get(studio.port, path);
    assert.equal(answer.status, 404, path);
    assert.doesNotMatch(answer.body, /tova/);
  }
});

test("a link out of a served folder is not followed; a link within it is", async () => {
  // A copy of the studio whose examples folder holds both kinds of link.
  const root = mkdtempSync(join(tmpdir(), "tova-root-"));
  for (const part of ["studio/server.mjs", "studio/server", "studio/page", "bindings/js/lib/live.js"]) {
    cpSync(join(ROOT, part), join(root, part), { recursive: true });
  }
  mkdirSync(join(root, "examples"));
  writeFileSync(join(root, "secret.txt"), "not for the page\n");
  writeFileSync(join(root, "examples", "gestures.json"), "{}\n");
  symlinkSync(join(root, "secret.txt"), join(root, "examples", "out.txt"));
  symlinkSync(root, join(root, "examples", "up"));
  symlinkSync("gestures.json", join(root, "examples", "alias.json"));
  const copy = await startStudio({ root });
  try {
    assert.equal((await get(copy.port, "/examples/out.txt")).status, 404);
    assert.equal((await get(copy.port, "/examples/up/secret.txt")).status, 404);
    assert.deepEqual(await get(copy.port, "/examples/alias.json"), { status: 200, body: "{}\n" });
  } finally {
    await copy.stop();
  }
});

test("the WebSockets refuse a foreign origin, a rebinding host and a missing or wrong token", async () => {
  const own = `127.0.0.1:${studio.port}`;
  const token = `token.${studio.token}`;
  const cases = [
    [{ protocols: ["tova", token] }, 101],
    [{ host: `localhost:${studio.port}`, protocols: ["tova", token] }, 101],
    [{ origin: "http://attacker.example", protocols: ["tova", token] }, 403],
    [{ origin: `http://localhost:${studio.port}`, protocols: ["tova", token] }, 403],   // not the Host it names
    [{ origin: null, protocols: ["tova", token] }, 403],
    [{ host: `attacker.example:${studio.port}`, protocols: ["tova", token] }, 421],
    [{ host: `attacker.example:${studio.port}`, origin: `http://${own}`, protocols: ["tova", token] }, 421],
    [{ protocols: ["tova"] }, 401],
    [{ protocols: ["tova", `token.${"0".repeat(64)}`] }, 401],
    [{ protocols: ["tova", `token.${studio.token.slice(1)}`] }, 401],
    [{ protocols: [token] }, 401],
  ];
  for (const path of ["/packets", "/play"]) {
    for (const [options, status] of cases) {
      const opened = await openSocket(studio.port, path, options);
      assert.equal(opened.status, status, `${path} ${JSON.stringify(options)}`);
      if (status === 101) {
        assert.equal(opened.protocol, "tova");
        opened.socket.close();
      }
    }
  }
  const query = await openSocket(studio.port, `/packets?token=${studio.token}`, { protocols: ["tova"] });
  assert.equal(query.status, 401, "a token in the URL is not taken");
});

test("the packet port denies a missing, wrong or endless handshake", async () => {
  for (const line of ["tova-packets 1\n", `tova-packets 1 ${"0".repeat(64)}\n`, `tova-packets 2 ${studio.token}\n`,
    `tova-packets 1 ${studio.token}x\n`, `${"a".repeat(300)}`, "\n"]) {
    const { answer, ended } = await subscribe(studio, line);
    assert.equal(answer, "denied", JSON.stringify(line.slice(0, 40)));
    await ended;
  }
});

test("a subscriber gets the page's packets whole and in order, through the package's reader", async () => {
  const page = await pageSocket(studio);
  const reader = livePackets({ session: studio.session });
  const first = reader.next();   // connects
  await until(async () => {
    page.send(packet(1));
    return (await Promise.race([first, new Promise((done) => setTimeout(() => done(null), 50))])) !== null;
  }, "the reader's first packet");
  const received = [];
  const more = (async () => { for await (const p of reader) { received.push(p); if (received.length === 20) break; } })();
  // The reader may have started after some of those first packets.
  const start = Number((await first).value.sequence) + 1;
  for (let n = start; n < start + 20; ++n) page.send(packet(n));
  await more;
  received.forEach((p, i) => assert.ok(isPacket(Buffer.from(p.bytes), start + i), `packet ${i}`));
  page.close();
});

test("the readers' errors: no studio, a refused token, a session file others can read", async () => {
  const runtime = mkdtempSync(join(tmpdir(), "tova-rt-"));
  const session = join(runtime, "studio.json");
  const read = (options) => livePackets(options).next();
  await assert.rejects(read({ session }), (error) => error instanceof LiveError && error.code === "no-studio" && /no tova studio is running/.test(error.message));
  await assert.rejects(read({ port: studio.packetsPort, token: "0".repeat(64) }), { code: "denied", message: /refused the token/ });
  writeFileSync(session, JSON.stringify({ url: "x", packets_port: studio.packetsPort, token: studio.token }), { mode: 0o644 });
  await assert.rejects(read({ session }), { code: "unsafe-session", message: /may be read by other users/ });
  const closed = await startStudio();
  await closed.stop();
  await assert.rejects(read({ port: closed.packetsPort, token: closed.token }), { code: "no-studio", message: /ECONNREFUSED/ });
  await assert.rejects(read({ host: "192.0.2.1", port: 1, token: "x" }), /on this machine only/);
});

test("the page socket takes only whole binary packets", async () => {
  const cases = [
    [packet(1).subarray(0, 100), 1003],
    [Buffer.concat([packet(1), Buffer.alloc(1)]), 1009],   // larger than any packet: refused before it is read
    ["text", 1003],
  ];
  for (const [bad, code] of cases) {
    const page = await pageSocket(studio);
    const closing = once(page, "closing");
    page.send(bad);
    assert.deepEqual(await closing, [code]);
    page.close();
  }
});

test("a subscriber that does not read misses whole packets and holds up no one", async () => {
  const slow = await subscribe(studio);
  slow.socket.pause();
  const page = await pageSocket(studio);
  const count = 4000;   // 8 MB: more than the system buffers for one connection
  for (let n = 1; n <= count; ++n) page.send(packet(n));
  // Later packets still reach a new subscriber at once.
  const fresh = await subscribe(studio);
  await until(async () => {
    page.send(packet(count + 1));
    return fresh.received().length >= PACKET_SIZE;
  }, "a packet for the new subscriber");
  assert.ok(isPacket(fresh.received().subarray(0, PACKET_SIZE), count + 1));
  // The slow one, read at last: whole packets in order, some left out.
  slow.socket.resume();
  let previous = -1;
  await until(() => {
    const length = slow.received().length;
    return new Promise((done) => setTimeout(() => done(slow.received().length === length), 200));
  }, "the slow subscriber to drain");
  const bytes = slow.received();
  assert.equal(bytes.length % PACKET_SIZE, 0);
  const got = bytes.length / PACKET_SIZE;
  assert.ok(got < count, `the slow subscriber got all ${count} packets`);
  for (let i = 0; i < got; ++i) {
    const one = bytes.subarray(i * PACKET_SIZE, (i + 1) * PACKET_SIZE);
    const n = Number(one.readBigUInt64LE(8));
    assert.ok(n > previous && isPacket(one, n), `packet ${i} (${n}) is whole and after ${previous}`);
    previous = n;
  }
  page.close();
  slow.socket.destroy();
  fresh.socket.destroy();
});

// ----- the C example of docs/c.md -----

const cLibrary = process.env.TOVA_C_LIBRARY;   // libtova-c, set by CTest
test("the C guide's live example prints the events of the page's packets", { skip: !cLibrary && "TOVA_C_LIBRARY is not set" }, async () => {
  const guide = readFileSync(join(ROOT, "docs", "c.md"), "utf8");
  const source = [...guide.matchAll(/```c\n(.*?)```/gs)].map((m) => m[1]).find((code) => code.includes("tova-packets"));
  assert.ok(source, "a C block that reads the packet stream");
  const work = mkdtempSync(join(tmpdir(), "tova-c-"));
  writeFileSync(join(work, "live.c"), source);
  const program = join(work, "live");
  execFileSync(process.env.CC || "cc", ["-std=c99", "-pedantic-errors", "-Wall", "-Wextra", "-Werror", `-I${join(ROOT, "include")}`,
    join(work, "live.c"), cLibrary, `-Wl,-rpath,${dirname(cLibrary)}`, "-o", program]);
  const subscribed = studio.output().split("connected;").length;
  const child = spawn(program, [join(ROOT, "examples", "gestures.json")], { env: { ...process.env, XDG_RUNTIME_DIR: studio.runtime } });
  let output = "";
  child.stdout.on("data", (chunk) => { output += chunk; });
  child.stderr.on("data", (chunk) => { output += chunk; });
  const page = await pageSocket(studio);
  // Packets sent before the program subscribes reach no one.
  await until(() => studio.output().split("connected;").length > subscribed, "the C program to subscribe");
  for (const one of raiseLeft()) page.send(one);
  await until(() => output.includes("jump"), "the event");
  child.kill();
  page.close();
  assert.equal(output, "    1760 ms  raise_left  jump\n");

  // Its refusals: no session file, one others may read, a token the studio refuses.
  const runtime = mkdtempSync(join(tmpdir(), "tova-rt-"));
  const failure = (env) => {
    try {
      execFileSync(program, [join(ROOT, "examples", "gestures.json")], { env: { ...process.env, ...env }, stdio: "pipe" });
    } catch (error) {
      return `${error.status} ${error.stderr}`;
    }
    return "exit 0";
  };
  assert.match(failure({ XDG_RUNTIME_DIR: runtime }), /^1 live: no tova studio is running \(no session file .*\)\n$/);
  mkdirSync(join(runtime, "tova"), { mode: 0o700 });
  const session = (token, mode) => writeFileSync(join(runtime, "tova", "studio.json"),
    JSON.stringify({ url: "x", packets_port: studio.packetsPort, token }), { mode });
  session(studio.token, 0o644);
  assert.match(failure({ XDG_RUNTIME_DIR: runtime }), /^1 live: .* may be read by other users; its token is not used\n$/);
  rmSync(join(runtime, "tova", "studio.json"));
  session("0".repeat(64), 0o600);
  assert.equal(failure({ XDG_RUNTIME_DIR: runtime }), "1 live: the tova studio refused the token\n");
});

// ----- Play -----

/** The Play socket's messages as they come, and a wait for the first that matches. */
async function playSocket(studio) {
  const socket = await pageSocket(studio, "/play");
  const messages = [];
  socket.on("message", (data) => messages.push(JSON.parse(data.toString())));
  const next = (match, what) => until(() => messages.find(match), what).then(() => messages.find(match));
  return { socket, messages, next };
}

// raise_left holds the space key from 1760 ms while the left hand stays up.
const holdConfig = () => {
  const config = JSON.parse(readFileSync(join(ROOT, "examples", "gestures.json"), "utf8"));
  config.inputs[0].action_mode = "hold";
  return JSON.stringify(config);
};
const raiseLeft = () => {
  const bytes = readFileSync(join(ROOT, "examples", "raise_left", "recording.frames"));
  return Array.from({ length: bytes.length / PACKET_SIZE }, (_, i) => bytes.subarray(i * PACKET_SIZE, (i + 1) * PACKET_SIZE));
};
const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

test("Play runs the tool on the page's packets, and Stop ends it with every key released", async () => {
  const play = await playSocket(studio);
  play.socket.send(JSON.stringify({ start: { config: holdConfig(), output: "log" } }));
  const { started } = await play.next((m) => m.started, "Play to start");
  assert.equal(started.output, "log");
  const page = await pageSocket(studio);
  for (const packet of raiseLeft().filter((p) => p.readBigInt64LE(0) <= 2000n)) page.send(packet);
  await play.next((m) => /down\s+0x20/.test(m.line ?? ""), "the space key down");
  play.socket.send(JSON.stringify({ stop: true }));
  await play.next((m) => "exit" in m, "the child to end");
  const lines = play.messages.filter((m) => m.line !== undefined);
  assert.ok(lines.every((m) => Math.abs(m.wall - Date.now()) < 60_000), "each line carries the wall time it was read");
  const after = lines.slice(lines.findIndex((m) => /down\s+0x20/.test(m.line)) + 1).map((m) => m.line);
  assert.ok(after.some((line) => /up\s+0x20/.test(line)), `no key up after the key down:\n${after.join("\n")}`);
  assert.equal(alive(started.pid), false);
  page.close();
  play.socket.close();
});

test("a Play socket that closes ends its child", async () => {
  const play = await playSocket(studio);
  play.socket.send(JSON.stringify({ start: { config: holdConfig(), output: "log" } }));
  const { started } = await play.next((m) => m.started, "Play to start");
  assert.ok(alive(started.pid));
  play.socket.close();
  await until(() => !alive(started.pid), "the child to end");
});

test("Play refuses an unknown output, a missing configuration and a second start", async () => {
  const play = await playSocket(studio);
  const ask = async (request, pattern) => {
    const seen = play.messages.length;
    play.socket.send(JSON.stringify(request));
    const answer = await play.next((m, i) => i >= seen && (m.error || m.started), JSON.stringify(request));
    assert.match(answer.error ?? "", pattern);
  };
  await ask({ start: { config: holdConfig(), output: "stdout" } }, /^unknown output "stdout": one of log, x11, uinput$/);
  await ask({ start: { output: "log" } }, /^no configuration to play$/);
  await ask({ begin: true }, /^expected/);
  play.socket.send(JSON.stringify({ start: { config: holdConfig(), output: "log" } }));
  await play.next((m) => m.started, "Play to start");
  await ask({ start: { config: holdConfig(), output: "log" } }, /^Play is already running$/);
  play.socket.close();
});
