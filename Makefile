# Front door: `make test` sets up a fresh Debian machine, builds and runs every
# test; `make asan` does the same under AddressSanitizer and UBSan.
.PHONY: all deps build test asan release clean

all: build

deps:
	@./tools/install-deps.sh

build: deps
	cmake --preset dev
	cmake --build --preset dev

# With node present, the JavaScript package's tests run too: they need the
# WebAssembly module (mk/wasm.mk).
test: build
	@if command -v node >/dev/null 2>&1; then $(MAKE) --no-print-directory wasm; fi
	ctest --preset dev

asan: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

release: deps
	cmake --preset release
	cmake --build --preset release

clean:
	rm -rf build

# Further targets (demo, bench, windows, ...) live in mk/*.mk.
-include mk/*.mk
