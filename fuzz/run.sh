#!/bin/sh
# Runs every fuzz target of build/fuzz, one process each, FUZZ_JOBS at a
# time (2 for a time limit, else 1), either for a bounded time or for a
# number of executions:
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
    time) limit="-max_total_time=$amount"; nice=""; jobs=${FUZZ_JOBS:-2} ;;
    runs) limit="-runs=$amount"; nice="nice -n 19"; jobs=${FUZZ_JOBS:-1}
          # Allocation stacks cost a tenth of the time; a finding is replayed
          # with them for its report.
          ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=0}; export ASAN_OPTIONS ;;
    *) echo "usage: $0 time SECONDS | runs COUNT" >&2; exit 2 ;;
esac

# One target; its status is its finding (0: none).
fuzz_one() {
    target=$1
    case $target in
        packets|propose|replay) seeds=fuzz/corpus/packets; dict=""; length="" ;;
        *) seeds=fuzz/corpus/config; dict="-dict=fuzz/tova.dict"; length="-max_len=${FUZZ_MAX_LEN:-65536}" ;;
    esac
    mkdir -p "$build/work/$target"
    log="$build/logs/$target.log"
    # shellcheck disable=SC2086
    if $nice "$build/fuzz/fuzz_$target" $limit $dict $length -timeout="${FUZZ_TIMEOUT:-3}" -print_final_stats=1 \
        -artifact_prefix="$build/findings/$target-" \
        "$build/work/$target" "$seeds" >"$log" 2>&1; then
        return 0
    fi
    return 1
}

# What a finished target found, from its log.
report() {
    target=$1
    log="$build/logs/$target.log"
    echo "== fuzz_$target ($mode $amount), log in $log"
    if [ "$2" -eq 0 ]; then
        grep -E '^stat::number_of_executed_units|^Done' "$log" || true
    elif grep -q 'libFuzzer: run interrupted' "$log"; then
        echo "fuzz_$target was interrupted" >&2
    else
        echo "fuzz_$target found a problem:" >&2
        grep -E -A12 'ERROR|finding|Test unit written' "$log" >&2 || tail -40 "$log" >&2
    fi
}

status=0
set -- $targets
while [ $# -gt 0 ]; do
    batch=""
    count=0
    while [ $# -gt 0 ] && [ $count -lt "$jobs" ]; do
        fuzz_one "$1" &
        batch="$batch $1:$!"
        count=$((count + 1))
        shift
    done
    for entry in $batch; do
        result=0
        wait "${entry#*:}" || result=$?
        [ $result -eq 0 ] || status=1
        report "${entry%%:*}" $result
    done
done
exit $status
