// The package's node entry: loadTova() reads dist/tova.wasm from the package
// folder and hands the bytes to the module's loader (which cannot fetch a
// file path under node).
import { readFile } from "node:fs/promises";
import createTovaModule from "./dist/tova.mjs";
import { api } from "./lib/api.js";

export * from "./lib/exports.js";
export { LiveError, livePackets, readSession, sessionPath } from "./lib/live.js";

/**
 * Instantiates the WebAssembly module and resolves to the package's API
 * ({Tracker, Packet, TovaError, ...}). `wasmBinary` replaces the packaged
 * tova.wasm.
 */
export async function loadTova({ wasmBinary } = {}) {
  const binary = wasmBinary ?? (await readFile(new URL("./dist/tova.wasm", import.meta.url)));
  return api(await createTovaModule({ wasmBinary: binary }));
}
