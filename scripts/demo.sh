#!/usr/bin/env bash
# Sets up the machine, builds Vantel and runs it against a simulated device.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"

bin=build/dev/bin
workdir=build/demo
mkdir -p "$workdir"

"$bin/vantel-sim" --model 3 --ui 5 --dsp 3 --gps 2 --db 20140312 >"$workdir/sim.out" &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    [ -s "$workdir/sim.out" ] && break
    sleep 0.1
done
port=$(head -n 1 "$workdir/sim.out")
echo "Simulated K4 on $port"

"$bin/vantel" versions --port "$port"
