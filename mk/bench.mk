# `make bench`: builds the benchmarks in Release (-O2) and runs them; the
# Google Benchmark table is followed by a summary of medians and ratios.
# BENCH_ARGS adds or overrides benchmark options, e.g.
#   make bench BENCH_ARGS=--benchmark_filter=update
.PHONY: bench

BENCH_ARGS ?=

bench: deps
	cmake --preset bench
	cmake --build --preset bench --target tova_bench
	./build/bench/bench/tova_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
		--benchmark_min_time=0.2 --benchmark_enable_random_interleaving=true $(BENCH_ARGS)
