# `make wasm`: builds the WebAssembly module of the JavaScript package with
# Debian's emscripten into bindings/js/dist (tova.mjs, tova.wasm and the
# landmark table), ready for `npm install ./bindings/js`.
.PHONY: wasm wasm-deps

wasm-deps:
	@./tools/install-deps.sh emscripten

wasm: wasm-deps
	cmake --preset wasm
	cmake --build --preset wasm
