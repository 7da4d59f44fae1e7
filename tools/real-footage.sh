#!/bin/sh
# Real footage of people for the studio's browser test and the real-detector
# fixtures. The pictures come from Debian packages at run time and stay in
# build/real-footage (never committed):
#   kphotoalbum      usr/share/kphotoalbum/demo/movie.avi, a person keeping still
#                    in front of a webcam (160x120, 68 frames at 15 fps)
#   python3-skimage  skimage/data/astronaut.png, an upper body with one hand
#   libdlib19.1      examples/faces/2009_004587.jpg, a standing man, both hands
# Each becomes a y4m video that Chromium plays as its camera (a still photo
# as a one-second loop).
#
#   tools/real-footage.sh fetch
#       download and convert them (needs ffmpeg)
#   tools/real-footage.sh record [--only NAME]
#       also run the studio on each (or on NAME: movie, astronaut, standing)
#       with the real detector and save the recording it makes, with its
#       replay by the native tool, in tests/data/real/ (needs chromium, the
#       npm packages of studio/, the WebAssembly package and build/dev)
set -eu
cd "$(dirname "$0")/.."
out=build/real-footage
mkdir -p "$out"

# extract PACKAGE PATH: the file PATH of Debian package PACKAGE, into $out.
extract() {
    name=$(basename "$2")
    [ -s "$out/$name" ] && return 0
    deb=$(cd "$out" && apt-get download "$1" >/dev/null 2>&1 && ls -t "$1"_*.deb | head -n 1) || {
        echo "real-footage: cannot download the Debian package $1 (is 'apt-get update' done?)" >&2
        exit 1
    }
    dpkg-deb --fsys-tarfile "$out/$deb" | tar -x -O "./$2" > "$out/$name.part"
    mv "$out/$name.part" "$out/$name"
    rm -f "$out/$deb"
}

# y4m SOURCE NAME [ffmpeg input options]: SOURCE as $out/NAME.y4m, 4:2:0, even sizes.
y4m() {
    source=$1 target=$out/$2.y4m
    shift 2
    [ -s "$target" ] && return 0
    ffmpeg -loglevel error -y "$@" -i "$source" -r 15 -vf "scale=trunc(iw/2)*2:trunc(ih/2)*2" \
        -pix_fmt yuv420p -f yuv4mpegpipe "$target.part"
    mv "$target.part" "$target"
}

fetch() {
    extract kphotoalbum usr/share/kphotoalbum/demo/movie.avi
    extract python3-skimage usr/lib/python3/dist-packages/skimage/data/astronaut.png
    extract libdlib19.1 usr/share/doc/libdlib19.1/examples/faces/2009_004587.jpg
    y4m "$out/movie.avi" movie
    y4m "$out/astronaut.png" astronaut -loop 1 -t 1
    y4m "$out/2009_004587.jpg" standing -loop 1 -t 1
}

case "${1:-}" in
    fetch)
        fetch ;;
    record)
        fetch
        shift
        node tools/real-footage-record.mjs --footage "$out" --tova build/dev/tools/tova --output tests/data/real "$@" ;;
    *)
        echo "usage: tools/real-footage.sh fetch|record" >&2
        exit 2 ;;
esac
