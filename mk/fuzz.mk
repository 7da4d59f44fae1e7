# Fuzzing and the thread test, both built with clang and its sanitizers.
#   make fuzz       every fuzz target for FUZZ_SECONDS (CI)
#   make fuzz-long  every fuzz target for FUZZ_RUNS executions, low priority
#   make tsan       the thread test under ThreadSanitizer
.PHONY: fuzz-deps fuzz-build fuzz fuzz-long tsan

FUZZ_SECONDS ?= 60
FUZZ_RUNS ?= 10000000
# FUZZ_TARGETS="config packets load check propose replay" (the default)
# limits a run to some.
# FUZZ_TIMEOUT: seconds one input may take before it is a finding.
# FUZZ_MAX_LEN: longest configuration text tried, in bytes.
FUZZ_TIMEOUT ?= 3
FUZZ_MAX_LEN ?= 65536
export FUZZ_TARGETS FUZZ_TIMEOUT FUZZ_MAX_LEN

fuzz-deps:
	@./tools/install-deps.sh clang libclang-rt-14-dev

fuzz-build: fuzz-deps
	cmake --preset fuzz
	cmake --build --preset fuzz

fuzz: fuzz-build
	./fuzz/run.sh time $(FUZZ_SECONDS)

fuzz-long: fuzz-build
	./fuzz/run.sh runs $(FUZZ_RUNS)

tsan: fuzz-deps
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan
