// tova.check(config): where a configuration is wrong, through the module's
// tova_inspect_check (the place-finding of `tova check`). Loading nothing
// into a tracker, it suits an editor that checks on every change.
import { describe } from "./names.js";

const encoder = new TextEncoder();
const decoder = new TextDecoder();

export function checkFunction(module) {
  /**
   * {ok, message, path, hint} for a configuration (JSON text or an object):
   * `message` is the library's text exactly, `path` the place of the fault
   * ("inputs[0].steps[1].constraints[2].cell[2]", "" when it concerns the
   * whole document), `hint` the accepted values or a close spelling ("" when
   * none helps), and when known `line` and `column` (1-based) of the value,
   * or of where the parser stopped.
   */
  return function check(config) {
    let text;
    if (typeof config === "string") text = config;
    else if (config !== null && typeof config === "object" && !Array.isArray(config)) text = JSON.stringify(config);
    else throw new TypeError(`a configuration is JSON text or an object, not ${describe(config)}`);
    // The module reads a C string: a NUL would silently cut the text short.
    if (text.includes("\0")) throw new RangeError("a configuration text cannot contain NUL characters");
    const bytes = encoder.encode(text);
    const pointer = module._malloc(bytes.length + 1);
    if (pointer === 0) throw new RangeError("the WebAssembly module is out of memory");
    try {
      module.HEAPU8.set(bytes, pointer);
      module.HEAPU8[pointer + bytes.length] = 0;
      const result = module._tova_inspect_check(pointer);
      const heap = module.HEAPU8;
      const answer = decoder.decode(heap.subarray(result, heap.indexOf(0, result)));
      if (answer === "{}") throw new RangeError("the WebAssembly module is out of memory");
      return JSON.parse(answer);
    } finally {
      module._free(pointer);
    }
  };
}
