// The glue every call into the WebAssembly module goes through, written
// once: configuration texts, bytes copied into module memory and freed, texts
// read back, exact numbers in the module's JSON answers, and the one failure
// convention (TovaError for the library's texts, RangeError when the module
// is out of memory).
import { describe } from "./names.js";

const encoder = new TextEncoder();
const decoder = new TextDecoder();

/** A failure reported by the library; `message` is its text exactly. */
export class TovaError extends Error {
  constructor(message) {
    super(message);
    this.name = "TovaError";
  }
}

/**
 * The module's memory cannot grow: as for any failed allocation in
 * JavaScript, a RangeError (TovaError is kept for the library's own texts).
 */
export const outOfMemory = () => new RangeError("the WebAssembly module is out of memory");

/** The NUL-terminated UTF-8 text at `pointer` of the module's memory. */
export function readText(module, pointer) {
  const heap = module.HEAPU8;
  return decoder.decode(heap.subarray(pointer, heap.indexOf(0, pointer)));
}

/**
 * The failed call's error to throw: the library's last message as a
 * TovaError, or the out-of-memory RangeError when the library ran out of
 * memory (its message is then the allocator's "std::bad_alloc", or empty
 * when not even that could be stored).
 */
export function failure(module) {
  const message = readText(module, module._tova_last_error());
  return message === "" || message === "std::bad_alloc" ? outOfMemory() : new TovaError(message);
}

/**
 * A configuration as the UTF-8 bytes the library reads: JSON text, an object
 * (serialised), or the bytes of a text (a Uint8Array such as a node Buffer,
 * or an ArrayBuffer). `what` names it in errors.
 */
export function configurationBytes(config, what = "a configuration") {
  let bytes;
  if (typeof config === "string") bytes = encoder.encode(config);
  else if (config instanceof Uint8Array) bytes = config;
  else if (config instanceof ArrayBuffer) bytes = new Uint8Array(config);
  else if (config !== null && typeof config === "object" && !Array.isArray(config) && !ArrayBuffer.isView(config)) {
    bytes = encoder.encode(JSON.stringify(config));
  } else {
    throw new TypeError(`${what} is JSON text, its UTF-8 bytes or an object, not ${describe(config)}`);
  }
  // The library reads a C string: a NUL would silently cut the text short.
  if (bytes.includes(0)) throw new RangeError(`${what} cannot contain NUL characters`);
  return bytes;
}

/** `text` as UTF-8 bytes; `what` names it in errors. */
export function textBytes(text, what) {
  if (typeof text !== "string") throw new TypeError(`${what} is a string, not ${describe(text)}`);
  if (text.includes("\0")) throw new RangeError(`${what} cannot contain NUL characters`);
  return encoder.encode(text);
}

/**
 * Room the library may need for a call that builds a configuration from
 * `size` bytes of text: the parsed document and the compiled tracker are
 * each a small multiple of the text, plus the library's fixed tables and the
 * answer it writes.
 */
export const configurationRoom = (size) => (1 << 20) + 32 * size;

/**
 * Calls `body` with each of `buffers` (Uint8Arrays) copied into module
 * memory, NUL-terminated, and frees them after. Before the call, `room`
 * more bytes must be free in one piece (the library's own allocations
 * during the call): an allocation that fails deep inside the library can
 * end the module, so running short is a RangeError here instead.
 */
export function withBuffers(module, buffers, room, body) {
  const pointers = [];
  try {
    for (const bytes of buffers) {
      const pointer = module._malloc(bytes.length + 1);
      if (pointer === 0) throw outOfMemory();
      pointers.push(pointer);
      module.HEAPU8.set(bytes, pointer);
      module.HEAPU8[pointer + bytes.length] = 0;
    }
    const reserve = module._malloc(room);
    if (reserve === 0) throw outOfMemory();
    module._free(reserve);
    return body(...pointers);
  } finally {
    for (const pointer of pointers) module._free(pointer);
  }
}

// "\ud800#" never starts a string of the module's answers (they hold valid
// UTF-16 only), so it marks the integers rewritten below.
const MARK = "\ud800#";
const TOKENS = /"(?:[^"\\]|\\.)*"|-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?/g;

/**
 * A JSON answer of the module (at `pointer`), read by parseAnswer. A null
 * pointer or "{}" is the module's out-of-memory answer.
 */
export function readAnswer(module, pointer) {
  if (pointer === 0) throw outOfMemory();
  const text = readText(module, pointer);
  if (text === "{}") throw outOfMemory();
  return parseAnswer(text);
}

/**
 * A JSON text of the library with every integer beyond
 * Number.MAX_SAFE_INTEGER as an exact BigInt (its times are int64
 * milliseconds); other numbers as JSON.parse reads them.
 */
export function parseAnswer(text) {
  const marked = text.replace(TOKENS, (token) =>
    token[0] !== '"' && /^-?\d+$/.test(token) && !Number.isSafeInteger(Number(token)) ? `"\\ud800#${token}"` : token);
  if (marked === text) return JSON.parse(text);
  return JSON.parse(marked, (key, value) =>
    typeof value === "string" && value.startsWith(MARK) ? BigInt(value.slice(MARK.length)) : value);
}

/** A time in ms as the package hands it out: a number while exact, a BigInt beyond. */
export const exactTime = (big) => (Number.isSafeInteger(Number(big)) ? Number(big) : big);
