# `make clang`: the whole suite built optimised and run with clang 14, so a
# test whose outcome depends on how a compiler reads the code, or on the
# optimiser, fails in CI (the debug builds are GCC's: `make test`, `make
# asan`).
.PHONY: clang

clang:
	@./tools/install-deps.sh clang-14
	cmake --preset clang
	cmake --build --preset clang
	ctest --preset clang
