#!/usr/bin/env bash
# Sets up the machine, builds Vantel and shows it updating a simulated K4 whose firmware is older
# than a sample package: in the window when there is a display, else on the command line with its
# progress bar. It ends with what the device received. Run from anywhere; everything it makes goes
# to build/demo.
set -euo pipefail
cd "$(dirname "$0")/.."

has_display() {
    [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]
}

# Only the programs the demo runs, optimised; the tests and benchmarks are left for test.sh.
programs=(vantel vantel-sim)
has_display && programs+=(vantel-gui)
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target "${programs[@]}"

bin=$PWD/build/release/bin
workdir=$PWD/build/demo
rm -rf "$workdir"
mkdir -p "$workdir"

# A sample package, one version ahead of the device in every part.
head -c 49152 /dev/urandom >"$workdir/ui.img"
head -c 32768 /dev/urandom >"$workdir/dsp.img"
head -c 24576 /dev/urandom >"$workdir/gps.img"
head -c 16384 /dev/urandom >"$workdir/sound.dat"
"$bin/vantel" pack -o "$workdir/sample.bin" --model 3 \
    --ui "$workdir/ui.img" --ui-version 6 --dsp "$workdir/dsp.img" --dsp-version 4 \
    --gps "$workdir/gps.img" --gps-version 3 --sound "$workdir/sound.dat" --sound-version 2 \
    --db-size 8192 --db-date 20150101

# The device: a K4 paced at the real line speed, so the progress can be watched.
"$bin/vantel-sim" --model 3 --ui 5 --dsp 3 --gps 2 --db 20140312 --sound 1 --paced \
    >"$workdir/sim.out" 2>&1 &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    [ -s "$workdir/sim.out" ] && break
    sleep 0.1
done
port=$(head -n 1 "$workdir/sim.out")
echo "Simulated K4 on $port (its log: $workdir/sim.out)"

# The window remembers the sample, so it shows the device and the package side by side.
cat >"$workdir/OrvaneKSeriesToolv00.ini" <<INI
[latest_file]
FILE_PATH=$workdir/sample.bin
FILE_NAME=sample.bin
INI

cd "$workdir"
if has_display; then
    echo "The window compares the device with sample.bin: click \"Start Download\", then close it."
    "$bin/vantel-gui" --port "$port"
else
    echo "No display: the same download on the command line."
    "$bin/vantel" versions --port "$port"
    "$bin/vantel" download --port "$port" sample.bin
fi

# The device shows the same versions afterwards (an image carries none it could read back), so
# the simulator's own account is what shows that the parts arrived.
echo
echo "What the device received (sizes and SHA-256 of the data as it stores it):"
received=$(grep '^received:' "$workdir/sim.out" || true)
if [ -z "$received" ]; then
    echo "  nothing: no download reached its packets."
    exit 0
fi
echo "$received" | sed 's/^/  /'
if echo "$received" | grep -qv 'checksums=ok ended=yes'; then
    echo "A part above arrived damaged or cut short."
else
    echo "Every part arrived intact: each packet's checksum was right and each upload was closed."
fi
