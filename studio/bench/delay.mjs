// Delays of the studio's live path on this machine, from one process that
// plays the page: the time from a packet sent on the WebSocket /packets to
// its arrival at a local subscriber of the packet port, and, with Play
// running `tova play CONFIG - --output log`, to the line of the key it
// pressed as the server read it. Packets go at the camera's pace (30 a
// second); prints the median and 99th percentile of each.
//
//   node studio/bench/delay.mjs [--tova PATH] [--frames N]
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { openSocket } from "../test/socket-client.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");
const option = (name, fallback) => {
  const index = process.argv.indexOf(name);
  return index > 0 ? process.argv[index + 1] : fallback;
};
const tova = resolve(option("--tova", join(root, "build", "dev", "tools", "tova")));
const frames = Number(option("--frames", 300));
const PACKET_SIZE = 2096;
const FRAME_MS = 1000 / 30;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

const server = spawn(process.execPath, [join(root, "studio", "server.mjs"), "--port", "0", "--packets-port", "0", "--tova", tova],
  { env: { ...process.env, XDG_RUNTIME_DIR: mkdtempSync(join(tmpdir(), "tova-rt-")) }, stdio: ["ignore", "pipe", "inherit"] });
let output = "";
server.stdout.on("data", (chunk) => { output += chunk; });
while (!/token \w+\n/.test(output)) await sleep(20);
const [, port, packetsPort, token] = output.match(/127\.0\.0\.1:(\d+)\/ {2}packets on 127\.0\.0\.1:(\d+) {2}token (\w+)/);
const open = async (path) => (await openSocket(Number(port), path, { protocols: ["tova", `token.${token}`] })).socket;

function summary(name, values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  console.log(`${name}: median ${at(0.5).toFixed(3)} ms, p99 ${at(0.99).toFixed(3)} ms, max ${sorted.at(-1).toFixed(3)} ms (${values.length} packets)`);
}

// Delivery to a subscriber: the packet's sequence tells which send it was.
const page = await open("/packets");
const subscriber = connect(Number(packetsPort), "127.0.0.1");
subscriber.setNoDelay(true);
subscriber.write(`tova-packets 1 ${token}\n`);
const sentAt = new Map();
const delays = [];
let pending = Buffer.alloc(0);
let answered = false;
subscriber.on("data", (chunk) => {
  const now = performance.now();
  pending = Buffer.concat([pending, chunk]);
  if (!answered) {
    if (!pending.includes(0x0a)) return;
    pending = pending.subarray(pending.indexOf(0x0a) + 1);
    answered = true;
  }
  while (pending.length >= PACKET_SIZE) {
    const sequence = Number(pending.readBigUInt64LE(8));
    delays.push(now - sentAt.get(sequence));
    pending = pending.subarray(PACKET_SIZE);
  }
});
await sleep(200);
for (let n = 1; n <= frames; ++n) {
  const packet = Buffer.alloc(PACKET_SIZE);
  packet.writeBigInt64LE(BigInt(Math.round(n * FRAME_MS)), 0);
  packet.writeBigUInt64LE(BigInt(n), 8);
  packet.writeFloatLE(1, 16);
  sentAt.set(n, performance.now());
  page.send(packet);
  await sleep(FRAME_MS);
}
await sleep(200);
summary("packet to subscriber", delays);
subscriber.destroy();

// Play: raise_left held as a key (hold mode) over repeated passes of its
// recording; each key down or up is timed from the send of its frame.
const config = JSON.parse(readFileSync(join(root, "examples", "gestures.json"), "utf8"));
config.inputs[0].action_mode = "hold";
const recording = readFileSync(join(root, "examples", "raise_left", "recording.frames"));
const play = await open("/play");
const keyDelays = [];
const frameSent = new Map();   // frame time → wall time of its send
play.on("message", (data) => {
  const message = JSON.parse(data.toString());
  const op = message.line?.match(/^\s*(\d+) ms\s+(down|up)\s/);
  if (op && frameSent.has(Number(op[1]))) keyDelays.push(message.wall - frameSent.get(Number(op[1])));
});
play.send(JSON.stringify({ start: { config: JSON.stringify(config), output: "log" } }));
await sleep(500);
const passes = Math.max(1, Math.round(frames / (recording.length / PACKET_SIZE)));
for (let pass = 0; pass < passes; ++pass) {
  for (let offset = 0; offset < recording.length; offset += PACKET_SIZE) {
    const packet = Buffer.from(recording.subarray(offset, offset + PACKET_SIZE));
    // Each pass later than the one before, so the tracker takes it as new frames.
    const t = packet.readBigInt64LE(0) + BigInt(pass * 10_000);
    packet.writeBigInt64LE(t, 0);
    packet.writeBigUInt64LE(packet.readBigUInt64LE(8) + BigInt(pass * 1000), 8);
    frameSent.set(Number(t), Date.now());
    page.send(packet);
    await sleep(FRAME_MS);
  }
}
await sleep(500);
if (keyDelays.length > 0) summary("packet to key (tova play, log output)", keyDelays);
else console.log(`packet to key: no key line from ${tova} play`);
play.close();
page.close();
server.kill();
