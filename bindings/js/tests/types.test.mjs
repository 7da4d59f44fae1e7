// index.d.ts checked by the TypeScript compiler pinned in package-lock.json
// (`make wasm` installs it): tests/types/usage.ts uses the package as a host
// does, in strict mode, and marks the misuses the declarations must refuse.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

const tsc = fileURLToPath(new URL("../node_modules/typescript/bin/tsc", import.meta.url));
const project = fileURLToPath(new URL("types", import.meta.url));

test("the declarations type-check a host's use of the package",
  existsSync(tsc) ? {} : { skip: "the TypeScript compiler is not installed (make wasm installs it)" }, () => {
    const result = spawnSync(process.execPath, [tsc, "-p", project], { encoding: "utf8" });
    assert.equal(result.status, 0, result.stdout + result.stderr);
  });
