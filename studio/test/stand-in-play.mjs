#!/usr/bin/env node
// Stands in for `tova play CONFIG - --output log` in the server's tests when
// the tool at hand has no play command: reads whole packets from stdin,
// holds the space key from the first one, prints a line per packet with its
// frame time, and releases the key on SIGTERM or at the end of the input.
import { readFileSync } from "node:fs";

const [command, config, source, flag, output] = process.argv.slice(2);
if (command !== "play" || source !== "-" || flag !== "--output") {
  console.error("usage: stand-in-play.mjs play CONFIG - --output OUTPUT");
  process.exit(2);
}
JSON.parse(readFileSync(config, "utf8"));
console.log(`playing to ${output}`);
let pending = Buffer.alloc(0);
let last = null;
const release = (why) => {
  if (last !== null) console.log(`${String(last).padStart(8)} ms  up    0x20 space  (${why})`);
  process.exit(0);
};
process.stdin.on("data", (chunk) => {
  pending = Buffer.concat([pending, chunk]);
  while (pending.length >= 2096) {
    const t = Number(pending.readBigInt64LE(0));
    if (last === null) console.log(`${String(t).padStart(8)} ms  down  0x20 space`);
    console.log(`${String(t).padStart(8)} ms  frame`);
    last = t;
    pending = pending.subarray(2096);
  }
});
process.stdin.on("end", () => release("end of input"));
process.on("SIGTERM", () => release("SIGTERM"));
