# `make wasm`: builds the WebAssembly module of the JavaScript package with
# Debian's emscripten into bindings/js/dist (tova.mjs, tova.wasm and the
# landmark table), ready for `npm install ./bindings/js`.
.PHONY: wasm wasm-deps

wasm-deps:
	@./tools/install-deps.sh emscripten

wasm: wasm-deps
	cmake --preset wasm
	cmake --build --preset wasm

# `make js-test`: the package's tests alone (the module, the native build
# they compare with, then only those tests); CI runs it so they run even on
# a machine that had no node before emscripten brought one.
.PHONY: js-test
js-test: wasm build
	ctest --preset dev -L javascript
