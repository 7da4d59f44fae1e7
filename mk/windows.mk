# `make windows`: cross-compiles tova-c.dll for Windows x86-64 with MinGW-w64
# (build/windows/bin) and runs its tests and the tool's SendInput key output's
# test under Wine, on a private Xvfb display.
.PHONY: windows windows-deps

windows-deps:
	@./tools/install-deps.sh g++-mingw-w64-x86-64 wine64 xvfb

windows: windows-deps
	cmake --preset windows
	cmake --build --preset windows
	./tools/wine-ctest.sh
