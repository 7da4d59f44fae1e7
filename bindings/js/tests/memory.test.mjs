// A module whose memory runs out: every call that needs memory throws the
// package's RangeError (never a TovaError without a message, never an
// aborted module), and freeing memory makes every call work again.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import createTovaModule from "../dist/tova.mjs";
import { api } from "../lib/api.js";
import { CONFIG, EXAMPLES, readPackets } from "./support.mjs";

const raiseLeft = readPackets(EXAMPLES.find(([name]) => name === "raise_left")[1]);

test("out of module memory, calls throw RangeError and the module recovers", async () => {
  const module = await createTovaModule({ wasmBinary: readFileSync(new URL("../dist/tova.wasm", import.meta.url)) });
  const tova = api(module);
  const existing = new tova.Tracker(CONFIG);
  const made = [];
  for (const packet of raiseLeft.slice(0, 40)) existing.update(packet);

  // Every block the allocator gives, largest first, down to 64 bytes: the
  // memory's growth is then exhausted too.
  const blocks = [];
  for (let size = 1 << 28; size >= 64; size >>= 1) {
    for (let pointer = module._malloc(size); pointer !== 0; pointer = module._malloc(size)) blocks.push(pointer);
  }
  const calls = {
    create: () => made.push(new tova.Tracker(CONFIG)),
    check: () => tova.check(CONFIG),
    load: () => existing.load(CONFIG),
    export: () => existing.export(),
    status: () => existing.status(),
    matchers: () => existing.matchers(0),
    zones: () => existing.zones(0),
    explain: () => existing.explain(0),
    replay: () => new tova.Replay(existing).dispose(),
    propose: () => tova.propose(CONFIG, raiseLeft, { fromMs: 1200, toMs: 2000 }),
  };
  // Give memory back a block at a time, smallest first: each amount left is
  // one the calls may run out in the middle of.
  const outcomes = new Set();
  while (blocks.length > 0) {
    module._free(blocks.pop());
    for (const [name, call] of Object.entries(calls)) {
      try {
        call();
        outcomes.add(`${name} ok`);
      } catch (error) {
        assert.ok(error instanceof RangeError && error.message === "the WebAssembly module is out of memory",
          `${name} with ${blocks.length} blocks held: ${error}`);
        outcomes.add(`${name} out of memory`);
      }
    }
  }
  for (const name of Object.keys(calls)) {
    assert.ok(outcomes.has(`${name} ok`) && outcomes.has(`${name} out of memory`), `${name} was not tried both ways`);
  }

  for (const tracker of made) tracker.dispose();
  const tracker = new tova.Tracker(CONFIG);
  const fired = raiseLeft.flatMap((packet) => tracker.update(packet).map((event) => event.id));
  assert.deepEqual(fired, ["raise_left"]);
  assert.equal(tova.check("{").ok, false);
  tracker.dispose();
  existing.dispose();
});
