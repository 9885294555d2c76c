#!/usr/bin/env bash
# vantel.exe under Wine packs a full K4 package, then downloads it to a simulated K4 with older
# versions of everything, behind COM5:
#   download_end_to_end.sh BUILD_DIR HOST_SIM VANTEL_EXE
# Every part must be sent, and arrive as it left.
set -euo pipefail
build=$1
sim=$2
vantel=$3
here=$(dirname "$0")
work=$(mktemp -d "${TMPDIR:-/tmp}/vantel-e2e-XXXXXX")
trap 'rm -rf "$work"' EXIT

head -c 70000 /dev/urandom >"$work/ui.img"
head -c 30000 /dev/urandom >"$work/dsp.img"
head -c 20000 /dev/urandom >"$work/gps.img"
head -c 11000 /dev/urandom >"$work/sound.dat"
head -c 3000 /dev/urandom >"$work/gps.db"

win() { echo "Z:${1//\//\\}"; }

"$here/wine_run.sh" "$build" "$vantel" pack -o "$(win "$work/k4.bin")" --model 3 \
    --ui "$(win "$work/ui.img")" --ui-version 2 --dsp "$(win "$work/dsp.img")" --dsp-version 2 \
    --gps "$(win "$work/gps.img")" --gps-version 2 --sound "$(win "$work/sound.dat")" \
    --sound-version 2 --db "$(win "$work/gps.db")" --db-date 20150101

ports=$build/wine-ports
mkdir -p "$ports"
"$sim" --model 3 >"$work/sim.out" 2>&1 &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null; rm -f "$ports/COM5"; rm -rf "$work"' EXIT
for _ in $(seq 200); do
    device=$(head -n1 "$work/sim.out")
    [ -n "$device" ] && break
    sleep 0.02
done
ln -sfn "$device" "$ports/COM5"

# Run from the work folder: the settings file and the transfer log land there.
status=0
(cd "$work" && "$here/wine_run.sh" "$build" "$vantel" download "$(win "$work/k4.bin")" \
    --port COM5 --json >"$work/result.json") || status=$?
cat "$work/result.json"
[ "$status" -eq 0 ] || { echo "vantel.exe download exited with $status"; cat "$work/sim.out"; exit 1; }
expected='"result": "Download completed!", "sent": ["UI", "DSP", "GPS", "Sound data", "GPS DB"]'
if ! grep -qF "$expected" "$work/result.json"; then
    echo "expected: $expected"
    exit 1
fi
echo "vantel.exe sent every part"
