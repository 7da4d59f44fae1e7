#!/bin/sh
# Runs every fuzz target of build/fuzz in turn, one process each, either for
# a bounded time or for a number of executions:
#   fuzz/run.sh time SECONDS    (CI: `make fuzz`)
#   fuzz/run.sh runs COUNT      (long runs: `make fuzz-long`, at low priority)
# New inputs go to build/fuzz/work/TARGET (the seeds in fuzz/corpus stay
# untouched), logs to build/fuzz/logs, and a crashing, leaking, hanging or
# mismatching input to build/fuzz/findings. Exits non-zero on a finding.
# An input running longer than FUZZ_TIMEOUT seconds (3) is a finding, so
# work that grows faster than the input shows up; configuration texts may be
# FUZZ_MAX_LEN bytes (65536) long, wide enough for that to matter.
set -eu
cd "$(dirname "$0")/.."
mode=$1
amount=$2
targets=${FUZZ_TARGETS:-"config packets load check propose replay"}
build=build/fuzz
mkdir -p "$build/logs" "$build/findings"

case $mode in
    time) limit="-max_total_time=$amount"; nice="" ;;
    runs) limit="-runs=$amount"; nice="nice -n 19"
          # Allocation stacks cost a tenth of the time; a finding is replayed
          # with them for its report.
          ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=0}; export ASAN_OPTIONS ;;
    *) echo "usage: $0 time SECONDS | runs COUNT" >&2; exit 2 ;;
esac

status=0
for target in $targets; do
    case $target in
        packets|propose|replay) seeds=fuzz/corpus/packets; dict=""; length="" ;;
        *) seeds=fuzz/corpus/config; dict="-dict=fuzz/tova.dict"; length="-max_len=${FUZZ_MAX_LEN:-65536}" ;;
    esac
    mkdir -p "$build/work/$target"
    log="$build/logs/$target.log"
    echo "== fuzz_$target ($mode $amount), log in $log"
    # shellcheck disable=SC2086
    if $nice "$build/fuzz/fuzz_$target" $limit $dict $length -timeout="${FUZZ_TIMEOUT:-3}" -print_final_stats=1 \
        -artifact_prefix="$build/findings/$target-" \
        "$build/work/$target" "$seeds" >"$log" 2>&1; then
        grep -E '^stat::number_of_executed_units|^Done' "$log" || true
    elif [ $? -eq 72 ]; then
        # libFuzzer's exit code when stopped with SIGINT: no finding.
        status=1
        echo "fuzz_$target was interrupted" >&2
        grep -E '^stat::number_of_executed_units' "$log" >&2 || true
    else
        status=1
        echo "fuzz_$target found a problem:" >&2
        grep -E -A12 'ERROR|finding|Test unit written' "$log" >&2 || tail -40 "$log" >&2
    fi
done
exit $status
