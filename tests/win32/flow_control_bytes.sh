#!/usr/bin/env bash
# vantel.exe under Wine talks to a simulated K4 Velo whose port line is left as a new
# pseudo-terminal starts it, XON/XOFF flow control on, which Wine reports to the program:
#   flow_control_bytes.sh BUILD_DIR HOST_BIN VANTEL_EXE
# The device's versions hold 0x11 (XON) and 0x13 (XOFF), and so do the count echoes of a UI image
# of 17 packets and a DSP image of 19 and the echo of a database version of 4881 (0x1311): every
# one must read right and the download of every part must arrive whole.
set -euo pipefail
build=$1
host=$2
vantel_exe=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vantel-xon-XXXXXX")
com5=$build/wine-ports/COM5
# shellcheck source=tests/win32/sim_helpers.sh
source "$here/sim_helpers.sh"
cleanup() {
    stop_devices
    rm -rf "$work"
}
trap cleanup EXIT

wine_vantel() { (cd "$work" && "$here/wine_run.sh" "$build" "$vantel_exe" "$@"); }

# 512 bytes a packet; the image's trailer takes one more.
head -c $((16 * 512)) /dev/urandom >"$work/ui.img"
head -c $((18 * 512)) /dev/urandom >"$work/dsp.img"
head -c 3000 /dev/urandom >"$work/gps.db"
"$host/vantel" pack -o "$work/k.bin" --model 4 --ui "$work/ui.img" --ui-version 17 \
    --dsp "$work/dsp.img" --dsp-version 19 --db "$work/gps.db" --db-number 4881 >/dev/null

start_device "$host/vantel-sim" "$com5" "$work/sim.out" --model 4 --ui 17 --dsp 19 --gps 17 \
    --db 4881 --line-defaults

versions=$(wine_vantel versions --port COM5 --json) || true
echo "$versions"
expected='"model":"K4 Velo","ui":"017.","dsp":"019.","gps":"017","db":"48.81"'
grep -qF "$expected" <<<"$versions" || { echo "expected: $expected"; cat "$work/sim.out"; exit 1; }

status=0
wine_vantel download 'k.bin' --port COM5 --recovery --json >"$work/result.json" || status=$?
cat "$work/result.json"
[ "$status" -eq 0 ] || { echo "vantel.exe download exited with $status"; cat "$work/sim.out"; exit 1; }
grep -qF '"result":"Download completed!","sent":["UI","DSP","GPS DB"]' "$work/result.json" ||
    { echo "the download did not complete"; cat "$work/sim.out"; exit 1; }
grep -F 'DB header:' "$work/sim.out"
grep -q '^DB header: word 0x0001, version 4881, ' "$work/sim.out" ||
    { echo "the database version did not arrive"; exit 1; }
received=$(received "$work/sim.out")
echo "$received"
for part in "UI $((17 * 512))" "DSP $((19 * 512))" "DB "; do
    grep -q "^received: $part.* checksums=ok ended=yes$" <<<"$received" ||
        { echo "the ${part%% *} part did not arrive whole"; exit 1; }
done
echo "every byte 0x11 and 0x13 went through"
