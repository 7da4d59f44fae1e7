// tova.check: the place-finding of `tova check`, through the module: the same
// verdict, message, place and hint as the native tool's --json line.
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { CONFIG, nativeProgram, needsNative, run, tova } from "./support.mjs";

const broken = (change) => {
  const document = JSON.parse(CONFIG);
  change(document);
  return JSON.stringify(document);
};

const TEXTS = [
  CONFIG,
  broken((d) => { d.inputs[3].steps[0].constraints[0].landmark = "right_wirst"; }),
  broken((d) => { d.inputs[1].steps[0].constraints[2].cell[2] = 0; }),
  broken((d) => { delete d.inputs[2].steps[1].constraints[0].priority; }),
  broken((d) => { d.inputs[4].id = d.inputs[0].id; }),
  '{\n  "schema_version": 2,\n  "inputs": [}\n',
  "",
];

test("check finds the place of a mistake and keeps the library's message", () => {
  assert.deepEqual(tova.check(TEXTS[0]), { ok: true, message: "", path: "", hint: "" });
  const { ok, message, path, hint, line, column } = tova.check(TEXTS[1]);
  assert.deepEqual({ ok, message, path, hint, line }, {
    ok: false,
    message: "Unknown landmark: right_wirst",
    path: "inputs[3].steps[0].constraints[0].landmark",
    hint: "did you mean right_wrist?",
    line: 1,
  });
  assert.equal(TEXTS[1].slice(column - 1).startsWith('"right_wirst"'), true);
  // An object is checked as its JSON text.
  assert.deepEqual(tova.check(JSON.parse(TEXTS[2])), tova.check(TEXTS[2]));
  const syntax = tova.check(TEXTS[5]);
  assert.deepEqual([syntax.line, syntax.column], [3, 14]);
  assert.throws(() => new tova.Tracker(TEXTS[5]), (error) => error.message === syntax.message);
});

test("check gives what `tova check --json` gives", needsNative("TOVA_TOOL"), () => {
  const folder = mkdtempSync(join(tmpdir(), "tova-js-check-"));
  TEXTS.forEach((text, index) => {
    const file = join(folder, `${index}.json`);
    writeFileSync(file, text);
    let output;
    try {
      output = run(nativeProgram("TOVA_TOOL"), ["check", "--json", file]);
    } catch (failure) {
      output = failure.stdout; // exit status 1 for a refused file
    }
    const { file: named, ...native } = JSON.parse(output);
    assert.equal(named, file);
    assert.deepEqual(tova.check(text), native, `text ${index}`);
  });
});

test("check refuses what is not a configuration text before the module", () => {
  assert.throws(() => tova.check(42), TypeError);
  assert.throws(() => tova.check(["{}"]), TypeError);
  assert.throws(() => tova.check('{"a": 1}\0'), RangeError);
});
