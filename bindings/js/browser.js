// The package's browser entry: the module's loader fetches tova.wasm from
// beside dist/tova.mjs unless the options say otherwise.
import createTovaModule from "./dist/tova.mjs";
import { api } from "./lib/api.js";

export * from "./lib/exports.js";

/**
 * Instantiates the WebAssembly module and resolves to the package's API
 * ({Tracker, Packet, TovaError, ...}). Options: `wasmBinary` (the bytes of
 * tova.wasm) or `locateFile(name)` (its URL), for bundlers that move it.
 */
export async function loadTova({ wasmBinary, locateFile } = {}) {
  const options = {};
  if (wasmBinary !== undefined) options.wasmBinary = wasmBinary;
  if (locateFile !== undefined) options.locateFile = locateFile;
  return api(await createTovaModule(options));
}
