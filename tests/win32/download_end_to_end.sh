#!/usr/bin/env bash
# vantel.exe under Wine packs a full K4 package and sends all of it to a simulated K4 with older
# versions of everything, behind COM5:
#   download_end_to_end.sh BUILD_DIR HOST_BIN VANTEL_EXE
# HOST_BIN holds the Linux vantel-sim and vantel. Every part must arrive as the Linux vantel
# delivers it: the same sizes and SHA-256 in the device's received-parts report, every packet's
# checksum right and every upload ended.
set -euo pipefail
build=$1
host=$2
vantel_exe=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vantel-e2e-XXXXXX")
com5=$build/wine-ports/COM5
# shellcheck source=tests/win32/sim_helpers.sh
source "$here/sim_helpers.sh"
cleanup() {
    stop_devices
    rm -rf "$work"
}
trap cleanup EXIT

win() { echo "Z:${1//\//\\}"; }
wine_vantel() { (cd "$work" && "$here/wine_run.sh" "$build" "$vantel_exe" "$@"); }

head -c 70000 /dev/urandom >"$work/ui.img"
head -c 30000 /dev/urandom >"$work/dsp.img"
head -c 20000 /dev/urandom >"$work/gps.img"
head -c 11000 /dev/urandom >"$work/sound.dat"
head -c 3000 /dev/urandom >"$work/gps.db"
parts=(--model 3 --ui-version 2 --dsp-version 2 --gps-version 2 --sound-version 2
    --db-date 20150101)
files() { for p in ui:ui.img dsp:dsp.img gps:gps.img sound:sound.dat db:gps.db; do
    echo "--${p%%:*}" "$($1 "$work/${p#*:}")"; done; }
same() { echo "$1"; }

# shellcheck disable=SC2046 # option and path pairs, without blanks
wine_vantel pack -o "$(win "$work/k4.bin")" "${parts[@]}" $(files win) >/dev/null
# shellcheck disable=SC2046
"$host/vantel" pack -o "$work/linux.bin" "${parts[@]}" $(files same) >/dev/null
cmp "$work/k4.bin" "$work/linux.bin" || { echo "the two programs packed different files"; exit 1; }

start_device "$host/vantel-sim" "$work/linux-port" "$work/linux-sim.out" --model 3
"$host/vantel" download "$work/linux.bin" --port "$work/linux-port" >/dev/null

start_device "$host/vantel-sim" "$com5" "$work/sim.out" --model 3
status=0
wine_vantel download "$(win "$work/k4.bin")" --port COM5 --json >"$work/result.json" || status=$?
cat "$work/result.json"
stop_devices

[ "$status" -eq 0 ] || { echo "vantel.exe download exited with $status"; cat "$work/sim.out"; exit 1; }
expected='"result":"Download completed!","sent":["UI","DSP","GPS","Sound data","GPS DB"]'
grep -qF "$expected" "$work/result.json" || { echo "expected: $expected"; exit 1; }
received "$work/sim.out"
[ "$(received "$work/sim.out" | grep -c 'checksums=ok ended=yes$')" -eq 5 ] ||
    { echo "not every part arrived whole"; cat "$work/sim.out"; exit 1; }
if [ "$(received "$work/sim.out")" != "$(received "$work/linux-sim.out")" ]; then
    echo "the parts differ from what the Linux vantel delivers:"
    received "$work/linux-sim.out"
    exit 1
fi
echo "every part arrived as the Linux vantel sends it"
