# `make wasm`: builds the WebAssembly module of the JavaScript package with
# Debian's emscripten into bindings/js/dist (tova.mjs, tova.wasm and the
# landmark table), ready for `npm install ./bindings/js`. It also installs
# the package's development dependencies pinned in
# bindings/js/package-lock.json: the TypeScript compiler, with which the
# tests check index.d.ts, and playwright-core for the browser test.
.PHONY: wasm wasm-deps

wasm-deps:
	@./tools/install-deps.sh emscripten $$(command -v npm >/dev/null 2>&1 || echo npm)

bindings/js/node_modules/.package-lock.json: bindings/js/package.json bindings/js/package-lock.json
	cd bindings/js && npm ci --no-audit --no-fund

wasm: wasm-deps bindings/js/node_modules/.package-lock.json
	cmake --preset wasm
	cmake --build --preset wasm

# `make js-test`: the package's tests alone (the module, the native build
# they compare with, then only those tests); CI runs it so they run even on
# a machine that had no node before emscripten brought one. Then the web
# player in Debian's headless Chromium (playwright-core, pinned with the
# package's development dependencies).
.PHONY: js-test
js-test: wasm build
	ctest --preset dev -L javascript
	@./tools/install-deps.sh chromium
	TOVA_TOOL=build/dev/tools/tova node --test bindings/js/tests/browser/play.browser.mjs

# `make wasm-bench`: time per update of the module in node against the
# native library (bench preset, -O2) on the same stream.
.PHONY: wasm-bench
wasm-bench: wasm
	cmake --preset bench
	cmake --build --preset bench --target tova_js_bench_native
	node bindings/js/bench/update.mjs build/bench/bindings/js/tova_js_bench_native
