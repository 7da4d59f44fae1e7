# `make windows`: cross-compiles tova-c.dll and tova.exe for Windows x86-64
# with MinGW-w64 (build/windows/bin) and runs their tests under Wine, on a
# private Xvfb display: `tova.exe play --output windows` into a window there.
.PHONY: windows windows-deps

windows-deps:
	@./tools/install-deps.sh g++-mingw-w64-x86-64 wine64 xvfb

windows: windows-deps
	cmake --preset windows
	cmake --build --preset windows
	./tools/wine-ctest.sh
