// tova.propose: the proposing code of `tova propose`, through the module:
// the same document, byte for byte, as the native tool's, and its reasons
// when a span gives no proposal.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { CONFIG, CONFIG_PATH, EXAMPLES, nativeProgram, needsNative, readPackets, tova } from "./support.mjs";

// The span from 600 ms before an example's first event to 200 ms after it.
function span(path) {
  const expected = readFileSync(join(path, "..", "expected.txt"), "utf8");
  const event = Number(expected.match(/^ *(\d+) ms {2}event/m)[1]);
  return { fromMs: event - 600, toMs: event + 200 };
}

test("propose appends to the configuration what `tova propose --into` writes", needsNative("TOVA_TOOL"), () => {
  for (const [name, path] of EXAMPLES) {
    const { fromMs, toMs } = span(path);
    const proposal = tova.propose(CONFIG, readPackets(path), { fromMs, toMs, id: "shown" });
    const native = spawnSync(nativeProgram("TOVA_TOOL"), ["propose", path, "--from", String(fromMs), "--to", String(toMs),
      "--id", "shown", "--into", CONFIG_PATH], { encoding: "utf8" });
    assert.equal(proposal.configuration, native.stdout, name);
    assert.equal(proposal.firesInSpan, native.status === 0, name);
    assert.ok(proposal.firings.every(Number.isInteger), name);
  }
});

test("a span that gives no proposal throws the reason; bad arguments are refused before the module", () => {
  const packets = readPackets(EXAMPLES.find(([name]) => name === "raise_left")[1]);
  const cases = [
    [{ fromMs: 100, toMs: 500 }, { name: "TovaError", message: /before calibration completes at 1000 ms/ }],
    [{ fromMs: 9000, toMs: 9500 }, { name: "TovaError", message: /outside the recording \(0 to 3600 ms\)/ }],
    [{ fromMs: 1500, toMs: 1200 }, { name: "TovaError", message: "the span from 1500 to 1200 ms is empty" }],
    [{ fromMs: 1200, toMs: 2000, id: "raise_left" }, { name: "TovaError", message: "Input IDs must be nonempty and unique" }],
    [{ fromMs: 1200.5, toMs: 2000 }, { name: "TypeError" }],
    [{ fromMs: 1200n, toMs: 2 ** 63 }, { name: "RangeError", message: /toMs 9223372036854776000 is beyond/ }],
    [{ fromMs: -1e300, toMs: 2000 }, { name: "RangeError" }],
    [{ fromMs: 1200, toMs: 2n ** 63n }, { name: "RangeError", message: "toMs 9223372036854775808 does not fit in int64" }],
    [{ fromMs: 1200, toMs: 2000, id: 7 }, { name: "TypeError" }],
  ];
  for (const [options, error] of cases) {
    assert.throws(() => tova.propose(CONFIG, packets, options), error, String(options.toMs));
  }
  assert.deepEqual(tova.propose(CONFIG, packets, { fromMs: 1200n, toMs: 2000n }),
    tova.propose(CONFIG, packets, { fromMs: 1200, toMs: 2000 }));
});
