// Time per update of the WebAssembly build in node against the native
// library on the same stream: the example recordings played one after the
// other (times shifted so they always grow) for LAPS laps, against
// examples/gestures.json. Prints the medians of RUNS runs in microseconds:
// Tracker.update of the package (copying the packet in and reading the
// events out), the bare module call, and the native call.
//   node bench/update.mjs [NATIVE_PROGRAM]   (make wasm-bench builds it)
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import createTovaModule from "../dist/tova.mjs";
import { Packet, loadTova, readRecording, recordingBytes } from "../node.js";

const LAPS = 20;
const RUNS = 15;
const root = fileURLToPath(new URL("../../../", import.meta.url));
const configPath = join(root, "examples", "gestures.json");
const config = readFileSync(configPath, "utf8");

const recordings = readdirSync(join(root, "examples"), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => readRecording(readFileSync(join(root, "examples", entry.name, "recording.frames"))));
const stream = [];
let shift = 0;
for (let lap = 0; lap < LAPS; ++lap) {
  for (const packets of recordings) {
    for (const source of packets) {
      const packet = new Packet(source.bytes);
      packet.timestampMs = source.timestampMs + shift;
      packet.sequence = stream.length;
      stream.push(packet);
    }
    shift = stream.at(-1).timestampMs + 1000;
  }
}
const bytes = recordingBytes(stream);

const median = (values) => values.sort((a, b) => a - b)[values.length >> 1];
function timed(makeStep) {
  const times = [];
  for (let run = 0; run <= RUNS; ++run) {
    const { step, done } = makeStep();
    const start = performance.now();
    for (let i = 0; i < stream.length; ++i) step(i);
    const perUpdate = ((performance.now() - start) * 1000) / stream.length;
    done();
    if (run > 0) times.push(perUpdate); // the first run warms the engine up
  }
  return median(times);
}

const tova = await loadTova();
const packageUs = timed(() => {
  const tracker = new tova.Tracker(config);
  return { step: (i) => tracker.update(stream[i]), done: () => tracker.dispose() };
});

const module = await createTovaModule({ wasmBinary: readFileSync(new URL("../dist/tova.wasm", import.meta.url)) });
const moduleUs = timed(() => {
  const text = new TextEncoder().encode(config + "\0");
  const textPointer = module._malloc(text.length);
  module.HEAPU8.set(text, textPointer);
  const tracker = module._tova_create(textPointer);
  module._free(textPointer);
  const packets = module._malloc(bytes.length);
  module.HEAPU8.set(bytes, packets);
  return {
    step: (i) => module._tova_update(tracker, packets + i * Packet.SIZE),
    done: () => { module._tova_destroy(tracker); module._free(packets); },
  };
});

console.log(`stream: ${stream.length} frames (${recordings.length} example recordings x ${LAPS} laps), ${RUNS} runs`);
console.log(`package Tracker.update   ${packageUs.toFixed(2)} us`);
console.log(`module _tova_update      ${moduleUs.toFixed(2)} us`);
const native = process.argv[2];
if (native) {
  const path = join(mkdtempSync(join(tmpdir(), "tova-bench-")), "stream.frames");
  writeFileSync(path, bytes);
  const nativeUs = Number(execFileSync(native, [configPath, path, `${RUNS}`], { encoding: "utf8" }));
  console.log(`native tova_update       ${nativeUs.toFixed(2)} us`);
  console.log(`package / native         ${(packageUs / nativeUs).toFixed(2)}`);
}
