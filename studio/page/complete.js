// Completion and hover help for the configuration editor, from the project's
// own vocabulary: property names and enumerated values, with their
// descriptions, from the configuration's JSON schema (schema/tova.schema.json,
// served at /schema/), and key names from the library's key table
// (tova.keys). Nothing here spells a value: it only says where key names fit.
import { autocompletion } from "@codemirror/autocomplete";
import { syntaxTree } from "@codemirror/language";
import { hoverTooltip } from "@codemirror/view";
import { page } from "./state.js";

const SCHEMA_URL = "/schema/tova.schema.json";

let schemaLoad = null;

// The schema, fetched once when first needed; a failed fetch is tried again
// on the next use.
function loadSchema() {
  schemaLoad ??= fetch(SCHEMA_URL).then(async (response) => {
    if (!response.ok) throw new Error(`the configuration's schema could not be read: ${SCHEMA_URL} answered ${response.status}`);
    return response.json();
  }).catch((error) => {
    schemaLoad = null;
    throw error;
  });
  return schemaLoad;
}

// ---- The schema ----

const resolved = new WeakMap();

// The definition a "#/$defs/..." reference names.
function lookup(root, ref) {
  const target = ref.replace(/^#\//, "").split("/").reduce((node, part) => node?.[part], root);
  if (target === undefined) throw new Error(`the configuration's schema has no ${ref}`);
  return target;
}

/**
 * `node` with its `$ref` and `allOf` folded in: the referenced definition,
 * then the parts of `allOf`, then the node's own fields, the later winning;
 * a property named by several is their fold in turn (an own `description`
 * or `enum` narrows the referenced one). Conditions (if, not, oneOf) are
 * left out: they refuse, they name nothing. Cached per node.
 */
function resolve(root, node) {
  if (node === null || typeof node !== "object") return {};
  let done = resolved.get(node);
  if (done) return done;
  const parts = [...(node.$ref ? [resolve(root, lookup(root, node.$ref))] : []),
    ...(node.allOf ?? []).map((part) => resolve(root, part)), node];
  done = {};
  for (const { $ref, allOf, properties, ...fields } of parts) {
    Object.assign(done, fields);
    for (const [name, property] of Object.entries(properties ?? {})) {
      done.properties ??= {};
      done.properties[name] = done.properties[name] ? { allOf: [done.properties[name], property] } : property;
    }
  }
  resolved.set(node, done);
  return done;
}

// The schema node (unresolved) of the value at `path` (property names and
// array indices from the document's root), or undefined.
function schemaAt(root, path) {
  let node = root;
  for (const step of path) {
    const here = resolve(root, node);
    node = typeof step === "string" ? here.properties?.[step] : here.prefixItems?.[step] ?? here.items;
    if (node === undefined) return undefined;
  }
  return node;
}

// Whether `node` is the property `name` of definition `def`: where the
// library's key names fit.
const isProperty = (root, node, def, name) => node !== undefined && node === root.$defs?.[def]?.properties?.[name];

// ---- The place of the cursor in the text ----

const SPACE = /\s/;
const PUNCTUATION = new Set(["{", "}", "[", "]", ",", ":", '"']);

// The index just past the string opening at `at`: past its closing quote,
// or at the line's end for a string not closed yet (no JSON string spans
// lines, so one being typed never swallows the next line).
function stringEnd(text, at) {
  for (let i = at + 1; i < text.length; ++i) {
    if (text[i] === "\\") ++i;
    else if (text[i] === '"') return i + 1;
    else if (text[i] === "\n") return i;
  }
  return text.length;
}

function wordEnd(text, at) {
  let i = at;
  while (i < text.length && !SPACE.test(text[i]) && !PUNCTUATION.has(text[i])) ++i;
  return i;
}

// The name a key's token spells (a token not closed yet: what is typed of it).
const keyText = (token) => {
  try {
    return JSON.parse(token);
  } catch {
    return token.replace(/^"|"$/g, "");
  }
};

/**
 * What the cursor at `pos` of JSON `text` (complete or being typed) stands
 * in: {role: "key", path, keys} in an object where a property name goes
 * (`path` leads to the object, `keys` are the names it holds elsewhere), or
 * {role: "value", path} where a value goes (`path` leads to the value), with
 * `from`, where the word typed so far starts, and `quoted`, whether it is
 * inside quotes; null anywhere else.
 */
function placeAt(text, pos) {
  const frames = [];   // open objects {object: true, step, key, expect, keys} and arrays {object: false, step, index, expect}
  let place = null;
  let depth = 0;       // frames open at the place: the object whose keys are gathered until it closes
  const top = () => frames.at(-1);
  const path = () => frames.slice(1).map((frame) => frame.step);
  const found = (from, quoted) => {
    const frame = top();
    if (frame?.expect === "key") return { role: "key", path: path(), keys: frame.keys, from, quoted };
    if (frame?.expect === "value") return { role: "value", path: [...path(), frame.object ? frame.key : frame.index], from, quoted };
    return null;
  };
  for (let i = 0; ; ) {
    if (place === null && i >= pos) {
      place = found(pos, false);
      if (place?.role !== "key") return place;
      depth = frames.length;
    }
    if (i >= text.length) return place;
    const c = text[i];
    const frame = top();
    if (SPACE.test(c)) {
      ++i;
    } else if (c === "{" || c === "[") {
      if (frame) frame.expect = "after";
      const step = frame ? (frame.object ? frame.key : frame.index) : null;
      frames.push(c === "{" ? { object: true, step, key: null, expect: "key", keys: new Set() }
        : { object: false, step, index: 0, expect: "value" });
      ++i;
    } else if (c === "}" || c === "]") {
      frames.pop();
      ++i;
      if (place !== null && frames.length < depth) return place;
    } else if (c === ",") {
      if (frame?.object) Object.assign(frame, { key: null, expect: "key" });
      else if (frame) Object.assign(frame, { index: frame.index + 1, expect: "value" });
      ++i;
    } else if (c === ":") {
      if (frame?.expect === "colon") frame.expect = "value";
      ++i;
    } else {
      // A string, or a bare word: a number, true, false, null or a word being typed.
      const quoted = c === '"';
      const end = quoted ? stringEnd(text, i) : wordEnd(text, i);
      const closed = quoted && end - i >= 2 && text[end - 1] === '"';
      const from = quoted ? i + 1 : i;
      const at = place === null && pos >= from && pos <= (closed ? end - 1 : end);
      if (at) {
        place = found(from, quoted);
        if (place?.role !== "key") return place;
        depth = frames.length;
      }
      if (frame?.expect === "key") {
        if (!at) frame.keys.add(keyText(text.slice(i, end)));
        Object.assign(frame, { key: keyText(text.slice(i, end)), expect: "colon" });
      } else if (frame?.expect === "value") {
        frame.expect = "after";
      }
      i = Math.max(end, i + 1);
    }
  }
}

// ---- Completion ----

function propertyOptions(root, place, closed) {
  const object = resolve(root, schemaAt(root, place.path));
  const required = new Set(object.required ?? []);
  return Object.entries(object.properties ?? {}).filter(([name]) => !place.keys.has(name)).map(([name, node]) => {
    const property = resolve(root, node);
    return {
      label: name, type: "property", boost: required.has(name) ? 1 : 0,
      detail: required.has(name) ? "required" : "default" in property ? `default ${JSON.stringify(property.default)}` : undefined,
      info: property.description,
      apply: place.quoted ? (closed ? name : `${name}": `) : `${JSON.stringify(name)}: `,
    };
  });
}

// The library's key names, each with its code and browser names.
function keyOptions(apply) {
  return (page.tova?.keys ?? []).map(({ code, name, key, domCode }) => ({
    label: name, type: "constant", detail: `0x${code.toString(16).padStart(2, "0")}`,
    info: [`virtual-key code ${code}`, key && `browser key "${key}"`, domCode && `code ${domCode}`].filter(Boolean).join(", "),
    apply: apply(code, name),
  }));
}

function valueOptions(root, place, closed) {
  const node = schemaAt(root, place.path);
  const parent = schemaAt(root, place.path.slice(0, -1));
  const quote = (text) => (place.quoted ? (closed ? text : `${text}"`) : JSON.stringify(text));
  if (isProperty(root, parent, "keyboard_action", "keys") && !place.quoted) return keyOptions((code) => String(code));
  if (node === undefined) return [];
  const value = resolve(root, node);
  const values = [...(value.enum ?? []), ...("const" in value ? [value.const] : []),
    ...(value.type === "boolean" ? [true, false] : [])];
  return values.filter((v) => !place.quoted || typeof v === "string").map((v) => ({
    label: typeof v === "string" ? v : JSON.stringify(v), type: "enum", info: value.description,
    detail: "default" in value && v === value.default ? "default" : undefined,
    apply: typeof v === "string" ? quote(v) : JSON.stringify(v),
  }));
}

// Whatever a completion or hover source throws is shown on the page, and
// the source answers nothing.
const shown = (source) => async (...args) => {
  try {
    return await source(...args);
  } catch (error) {
    page.fail(error);
    return null;
  }
};

const complete = shown(async (context) => {
  const text = context.state.doc.toString();
  const place = placeAt(text, context.pos);
  if (place === null) return null;
  const typed = text.slice(place.from, context.pos);
  if (!place.quoted && (/[^\w-]/.test(typed) || (typed === "" && !context.explicit))) return null;
  const root = await loadSchema();
  if (context.aborted) return null;
  const closed = text[context.pos] === '"';
  const options = place.role === "key" ? propertyOptions(root, place, closed) : valueOptions(root, place, closed);
  return options.length ? { from: place.from, options, validFor: /^[\w-]*$/ } : null;
});

// A property name's description, over it.
const help = shown(async (view, pos, side) => {
  const node = syntaxTree(view.state).resolveInner(pos, side);
  if (node.name !== "PropertyName") return null;
  const text = view.state.doc.toString();
  const place = placeAt(text, node.from + 1);
  if (place?.role !== "key") return null;
  const root = await loadSchema();
  const object = resolve(root, schemaAt(root, place.path));
  const description = resolve(root, object.properties?.[keyText(text.slice(node.from, node.to))]).description;
  if (!description) return null;
  return {
    pos: node.from, end: node.to, above: true,
    create() {
      const dom = document.createElement("div");
      dom.className = "cm-schema-help";
      dom.textContent = description;
      return { dom };
    },
  };
});

/**
 * The editor's extensions for completion (as a key or a value in quotes is
 * typed, and on Ctrl+Space) and for the description of the property name
 * under the pointer.
 */
export function schemaHelp() {
  return [autocompletion({ override: [complete], icons: false }), hoverTooltip(help)];
}
