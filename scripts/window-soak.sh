#!/usr/bin/env bash
# Downloads through the window against simulated K4s that misbehave, and checks after each run
# that "Download completed!" came only when every part arrived intact, that a failure showed a
# failure text, that the window's controls came back, and that nothing hung or crashed:
#   scripts/window-soak.sh [--windows | --web] [--runs N] [--seed S] [--display :N]
# Each run starts a fresh vantel-sim with the one or two faults vantel-soak draws from seed S + run
# number (any step and action, Unplug too, with random times and skip), opens a five-part package whose
# versions no faulted answer can match, so every part is always wanted, presses Download and
# answers every box with OK. A run that breaks a rule prints its seed and faults; `--seed <that
# seed> --runs 1` repeats it. Needs the release build of vantel, vantel-sim, vantel-soak and
# vantel_qt_soak_run; with --windows the windows build's vantel-gui.exe and
# vantel_win32_soak_run.exe (run under Wine behind COM5); with --web the web build, the release
# build's web_serial_bridge and tests/web's npm packages (the page in headless Chromium). Runs on
# its own virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

windows=0
web=0
runs=50
seed=1
display=""
while [ $# -gt 0 ]; do
    case $1 in
        --windows) windows=1 ;;
        --web) web=1 ;;
        --runs) runs=$2; shift ;;
        --seed) seed=$2; shift ;;
        --display) display=$2; shift ;;
        *) echo "usage: $0 [--windows | --web] [--runs N] [--seed S] [--display :N]" >&2; exit 2 ;;
    esac
    shift
done

host=$root/build/release/bin
winbuild=$root/build/windows
if [ "$windows" -eq 1 ]; then
    display=${display:-:72}
    work=$winbuild/window-soak
    link=$winbuild/wine-ports/COM5
    port=COM5
    needed=("$host/vantel" "$host/vantel-sim" "$host/vantel-soak" "$winbuild/bin/vantel-gui.exe"
        "$winbuild/bin/vantel_win32_soak_run.exe")
elif [ "$web" -eq 1 ]; then
    display=${display:-:71}
    work=$root/build/web/window-soak
    link=$work/device
    port=$link
    needed=("$host/vantel" "$host/vantel-sim" "$host/vantel-soak" "$host/web_serial_bridge")
    [ -f "$root/build/web/bin/vantel-web.js" ] || { echo "missing the web build: build it first" >&2; exit 1; }
else
    display=${display:-:71}
    work=$root/build/release/window-soak
    link=$work/device
    port=$link
    needed=("$host/vantel" "$host/vantel-sim" "$host/vantel-soak" "$host/vantel_qt_soak_run")
fi
for program in "${needed[@]}"; do
    [ -x "$program" ] || { echo "missing $program: build it first" >&2; exit 1; }
done
rm -rf "$work"
mkdir -p "$work"
# shellcheck source=tests/win32/sim_helpers.sh
source "$root/tests/win32/sim_helpers.sh"

xvfb=""
cleanup() {
    stop_devices
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.05
done
export DISPLAY=$display

win() { echo "Z:${1//\//\\}"; }

# Made of text, so that every run sends the same bytes.
for part in ui:20000 dsp:8000 gps:6000 sound:5000 db:3000; do
    { yes "vantel window soak ${part%%:*}" || true; } | head -c "${part#*:}" >"$work/${part%%:*}.part"
done
"$host/vantel" pack -o "$work/k4.bin" --model 3 --ui "$work/ui.part" --ui-version 1000 \
    --dsp "$work/dsp.part" --dsp-version 1001 --gps "$work/gps.part" --gps-version 1002 \
    --sound "$work/sound.part" --sound-version 300 --db "$work/db.part" --db-date 20150101 \
    >/dev/null
device=(--model 3 --ui 1 --dsp 1 --gps 1 --sound 1 --db 20140312)
parts=(UI DSP GPS sound DB)
last_received() { received "$1" | grep "^received: $2 " | tail -n 1; }

# What a clean run leaves on the device.
start_device "$host/vantel-sim" "$work/clean-device" "$work/clean.out" "${device[@]}"
"$host/vantel" download "$work/k4.bin" --port "$work/clean-device" >/dev/null 2>&1
stop_devices
for part in "${parts[@]}"; do
    line=$(last_received "$work/clean.out" "$part")
    [[ $line == *"checksums=ok ended=yes" ]] ||
        { echo "the clean run did not deliver $part"; cat "$work/clean.out"; exit 1; }
done

# A run's faults as vantel-sim options, drawn as vantel-soak draws them for the same seed.
draw_faults() {
    read -ra fault_args < <("$host/vantel-soak" --seed "$1" --runs 1 --print-faults)
}

# One run; prints its line and, when it breaks a rule, why. Sets run_box.
run_once() {
    local run=$1 run_seed=$2 folder=$work/run-$1 status=0 problems=() output box
    mkdir -p "$folder"
    local fault_args
    draw_faults "$run_seed"
    start_device "$host/vantel-sim" "$link" "$folder/sim.out" "${device[@]}" "${fault_args[@]}"
    if [ "$windows" -eq 1 ]; then
        output=$(cd "$folder" && LANG=C.UTF-8 timeout 150 "$root/tests/win32/wine_run.sh" \
            "$winbuild" "$winbuild/bin/vantel_win32_soak_run.exe" \
            "$(win "$winbuild/bin/vantel-gui.exe")" "$port" "$(win "$work/k4.bin")" \
            "$(win "$folder")" 2>"$folder/driver.err") || status=$?
    elif [ "$web" -eq 1 ]; then
        output=$(cd "$folder" && timeout 150 node "$root/tests/web/soak_run.mjs" "$port" \
            "$work/k4.bin" 2>"$folder/driver.err") || status=$?
    else
        output=$(cd "$folder" && QT_QPA_PLATFORM=xcb timeout 120 "$host/vantel_qt_soak_run" \
            "$port" "$work/k4.bin" 2>"$folder/driver.err") || status=$?
    fi
    output=${output//$'\r'/}
    stop_devices
    echo "$output" >"$folder/driver.out"

    mapfile -t boxes < <(sed -n 's/^box: //p' <<<"$output")
    run_box="(no box)"
    [ "${#boxes[@]}" -eq 0 ] || run_box=${boxes[-1]}
    [[ $run_box != " D O W N"* ]] || run_box="D O W N L O A D  F A I L E D ! ! ! (the spaced text)"
    [ "${#boxes[@]}" -eq 1 ] || problems+=("${#boxes[@]} boxes")
    grep -qx 'controls: enabled' <<<"$output" ||
        problems+=("window not back: $(grep -v '^box: ' <<<"$output" | tr '\n' ' ')")
    if [ "$status" -eq 124 ]; then
        problems+=("hang: the run had not ended after the driver's time limit")
        # A program left behind would hold the port for the next run.
        [ "$windows" -eq 0 ] || WINEPREFIX=$winbuild/wine-prefix wineserver -k || true
    elif [ "$status" -ne 0 ]; then
        problems+=("driver exit $status")
    fi
    local intact=1 part
    for part in "${parts[@]}"; do
        [ "$(last_received "$folder/sim.out" "$part")" = "$(last_received "$work/clean.out" "$part")" ] ||
            intact=0
    done
    for box in "${boxes[@]}"; do
        [ "$box" != "Download completed!" ] || [ "$intact" -eq 1 ] ||
            problems+=("completed, but not every part arrived intact")
    done
    grep -qx 'not a download message' <<<"$output" &&
        problems+=("not a failure text: $(grep -B1 -x 'not a download message' <<<"$output" | head -1)")
    printf 'run %d seed %d: %s (parts intact: %s) faults: %s\n' "$run" "$run_seed" "$run_box" \
        "$([ "$intact" -eq 1 ] && echo yes || echo no)" "${fault_args[*]}"
    if [ "${#problems[@]}" -gt 0 ]; then
        printf '  PROBLEM: %s\n' "${problems[@]}"
        received "$folder/sim.out" | sed 's/^/  /'
        return 1
    fi
}

declare -A tally=()
bad=0
started=$SECONDS
for run in $(seq "$runs"); do
    run_box=""
    run_once "$run" $((seed + run - 1)) || bad=$((bad + 1))
    tally[$run_box]=$((${tally[$run_box]:-0} + 1))
done
echo
kind="Qt window"
[ "$windows" -eq 0 ] || kind="Windows dialog under Wine"
[ "$web" -eq 0 ] || kind="page in Chromium"
echo "$runs runs through the $kind in $((SECONDS - started)) s, seeds $seed to $((seed + runs - 1)):"
for text in "${!tally[@]}"; do
    printf '  %3d  %s\n' "${tally[$text]}" "$text"
done
echo "  runs that broke a rule: $bad (each printed above with its seed and faults)"
[ "$bad" -eq 0 ]
