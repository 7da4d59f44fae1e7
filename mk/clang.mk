# `make clang`: the whole suite built and run with clang 14, so a test whose
# outcome depends on how a compiler reads the code fails in CI.
.PHONY: clang

clang:
	@./tools/install-deps.sh clang-14
	cmake --preset clang
	cmake --build --preset clang
	ctest --preset clang
