#!/bin/sh
# Installs the Debian packages the build and tests need, only when some are
# missing. Safe to run repeatedly. Without root it names what to install.
set -eu

# The build and the suite, then what the bindings' tests need: Mono for C#,
# the venv module for the Python install test; rsvg-convert rasterises the
# tool's pictures and jsonschema checks the configuration schema.
packages="cmake make g++ pkg-config nlohmann-json3-dev googletest libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev"
packages="$packages python3 python3-venv python3-jsonschema librsvg2-bin"
packages="$packages mono-mcs mono-runtime libmono-system-core4.0-cil libmono-system-xml4.0-cil"
# tova play's key outputs: Xlib and XTest for the x11 output, libevdev for
# uinput; Xvfb is the private X server their tests send keys to.
packages="$packages libx11-dev libxtst-dev libevdev-dev xvfb"
[ $# -gt 0 ] && packages="$packages $*"

missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages:$missing" >&2
    echo "Install them with: sudo apt-get install -y --no-install-recommends$missing" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
# Another apt run (an unattended upgrade, a second make) holds the lock for a
# while: wait for it rather than fail.
apt-get -o DPkg::Lock::Timeout=600 update
# shellcheck disable=SC2086
apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends $missing
