#!/usr/bin/env bash
# Redraws docs/window.png: the window under a virtual X display, next to a simulated K4 and the
# sample package of the demo. Needs a build (scripts/demo.sh makes one).
set -euo pipefail
cd "$(dirname "$0")/.."

root=$PWD
bin=$root/build/dev/bin
workdir=$root/build/screenshot
rm -rf "$workdir"
mkdir -p "$workdir" docs

for part in ui dsp gps; do
    head -c 4096 /dev/zero >"$workdir/$part.img"
done
"$bin/vantel" pack -o "$workdir/sample.bin" --model 3 \
    --ui "$workdir/ui.img" --ui-version 6 --dsp "$workdir/dsp.img" --dsp-version 4 \
    --gps "$workdir/gps.img" --gps-version 3 --db-size 4096 --db-date 20150101 >/dev/null

"$bin/vantel-sim" --model 3 --ui 5 --dsp 3 --gps 2 --db 20140312 >"$workdir/sim.out" 2>&1 &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    [ -s "$workdir/sim.out" ] && break
    sleep 0.1
done
port=$(head -n 1 "$workdir/sim.out")

cat >"$workdir/OrvaneKSeriesToolv00.ini" <<INI
[latest_file]
FILE_PATH=$workdir/sample.bin
FILE_NAME=sample.bin
INI

(cd "$workdir" && xvfb-run -a "$bin/vantel-gui" --port "$port" --grab "$root/docs/window.png")
echo "wrote docs/window.png"
