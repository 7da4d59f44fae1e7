// Edits of a configuration's JSON text that leave the rest of the text as
// its author wrote it. Pure functions, no page state.

// The offset after the string that starts at `at` (a quote) in `text`.
function stringEnd(text, at) {
  for (let i = at + 1; i < text.length; ++i) {
    if (text[i] === "\\") ++i;
    else if (text[i] === '"') return i + 1;
  }
  throw new Error("the configuration has an unterminated string");
}

/**
 * Where the top level's "inputs" array is in `text`: {open, close} (the
 * offsets of its brackets) and `last`, the offset after its last element
 * (null when it is empty). Throws when the text holds no such array.
 */
export function inputsArray(text) {
  let depth = 0;
  let key = null;       // the latest string seen at depth 1
  let open = null;
  let last = null;
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (c === '"') {
      const end = stringEnd(text, i);
      if (depth === 1) key = JSON.parse(text.slice(i, end));
      if (open !== null && depth === 2) last = end;
      i = end - 1;
    } else if (c === "{" || c === "[") {
      if (depth === 1 && c === "[" && key === "inputs" && open === null) open = i;
      ++depth;
    } else if (c === "}" || c === "]") {
      --depth;
      if (open !== null && depth === 1) return { open, close: i, last };
      if (open !== null && depth === 2) last = i + 1;
    } else if (open !== null && depth === 2 && !/[\s,:]/.test(c)) {
      last = i + 1;
    }
  }
  throw new Error('the configuration has no "inputs" array');
}

// The indentation of the line that holds offset `at`.
function indentAt(text, at) {
  const start = text.lastIndexOf("\n", at - 1) + 1;
  return text.slice(start).match(/^[ \t]*/)[0];
}

/**
 * `value` as JSON text for a person: on one line when that fits in `width`
 * columns from `indent`, else one member per line, indented by `unit`.
 */
export function formatJson(value, indent = "", unit = "  ", width = 120) {
  const flat = JSON.stringify(value, null, 1).replace(/\n\s*/g, " ").replace(/([[{]) /g, "$1").replace(/ ([\]}])/g, "$1");
  if (value === null || typeof value !== "object" || indent.length + flat.length <= width) return flat;
  const inner = indent + unit;
  const members = Array.isArray(value)
    ? value.map((item) => inner + formatJson(item, inner, unit, width))
    : Object.entries(value).map(([name, item]) => `${inner}${JSON.stringify(name)}: ${formatJson(item, inner, unit, width)}`);
  const [opening, closing] = Array.isArray(value) ? ["[", "]"] : ["{", "}"];
  return `${opening}\n${members.join(",\n")}\n${indent}${closing}`;
}

/**
 * `text` with `input` (an object) added as the last element of its
 * "inputs" array, indented as the elements before it; nothing else in the
 * text changes. Returns {text, change, from, to}: the new text, the edit
 * that makes it ({from, to, insert} over `text`), and where the input's own
 * text lies in the new text.
 */
export function appendInput(text, input) {
  const { open, close, last } = inputsArray(text);
  const closeIndent = indentAt(text, close);
  const firstElement = last === null ? null : text.slice(open + 1).search(/\S/) + open + 1;
  const indent = firstElement === null || !text.slice(open, firstElement).includes("\n")
    ? `${indentAt(text, open)}  ` : indentAt(text, firstElement);
  const body = formatJson(input, indent);
  if (last === null) {
    // An empty array's inside (blank lines, spaces) gives way to the input.
    const inside = `\n${indent}${body}\n${closeIndent}`;
    const from = open + 2 + indent.length;
    const change = { from: open + 1, to: close, insert: inside };
    return { text: text.slice(0, open + 1) + inside + text.slice(close), change, from, to: from + body.length };
  }
  const before = `,\n${indent}`;
  const from = last + before.length;
  const change = { from: last, to: last, insert: before + body };
  return { text: text.slice(0, last) + before + body + text.slice(last), change, from, to: from + body.length };
}
