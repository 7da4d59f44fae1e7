#!/bin/sh
# Runs the Windows build's tests (ctest --preset windows, extra arguments go
# to ctest) under Wine, on a private Xvfb display (the key-output test sends
# keys to a window there). Every run gets a fresh Wine prefix in a
# temporary folder. The Wine server and the prefix's start-up (wineboot) run
# once up front: otherwise every test binary would start them again and wait
# seconds for Wine's background processes. The server is stopped and the
# prefix removed afterwards, whatever the outcome.
#
# The preset runs a failed test once more ("repeat": until-pass, 2). Now and
# then, about once in a few thousand test processes, a test binary fails
# under Wine within 0.03 s without printing anything (a different test each
# time; seen on Mirror.BothRunningMatchersCompleteTogetherWithOneEvent and
# PacketBytes.UnalignedPacketAndUnusedTail, which pass natively and on every
# other run). A test that really fails fails both times.
set -eu
cd "$(dirname "$0")/.."

wine_dir=/usr/lib/wine
for program in wine64 wineserver64; do
    if [ ! -x "$wine_dir/$program" ]; then
        echo "$wine_dir/$program is missing: install Debian's wine64 package" >&2
        exit 1
    fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tova-wine.XXXXXX")
export WINEPREFIX="$scratch/prefix"
mkdir "$WINEPREFIX"
export WINEDEBUG=-all
# No .NET or HTML engine: Wine would otherwise offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="

xvfb_pid=""
cleanup() {
    "$wine_dir/wineserver64" -k 2>/dev/null || true
    "$wine_dir/wineserver64" -w 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display number itself and writes it on descriptor 3.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    sleep 0.1
done
if [ ! -s "$scratch/display" ]; then
    cat "$scratch/xvfb.log" >&2
    echo "Xvfb did not start (Debian package xvfb)" >&2
    exit 1
fi
DISPLAY=":$(head -n 1 "$scratch/display")"
export DISPLAY

# -p keeps the server alive between test binaries instead of exiting after
# each one.
"$wine_dir/wineserver64" -p
# A 64-bit-only Wine complains about its missing 32-bit half while it sets
# the prefix up; keep that noise out of the test log unless set-up fails.
if ! "$wine_dir/wine64" wineboot --init >"$scratch/wineboot.log" 2>&1; then
    cat "$scratch/wineboot.log" >&2
    exit 1
fi
ctest --preset windows "$@"
