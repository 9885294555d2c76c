#!/usr/bin/env bash
# Redraws docs/windows-window.png: the native vantel-gui.exe under Wine on a virtual display, next
# to a simulated K4 behind COM5 and the sample package of the demo. Needs the windows build
# (cmake --preset windows && cmake --build --preset windows), and xwd and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."

root=$PWD
build=$root/build/windows
host=$build/host/bin
workdir=$build/screenshot
rm -rf "$workdir"
mkdir -p "$workdir" "$build/wine-ports" docs
win() { echo "Z:${1//\//\\}"; }
wine_run() { "$root/tests/win32/wine_run.sh" "$build" "$@"; }

for part in ui dsp gps; do
    head -c 4096 /dev/zero >"$workdir/$part.img"
done
wine_run "$build/bin/vantel.exe" pack -o "$(win "$workdir/sample.bin")" --model 3 \
    --ui "$(win "$workdir/ui.img")" --ui-version 6 --dsp "$(win "$workdir/dsp.img")" \
    --dsp-version 4 --gps "$(win "$workdir/gps.img")" --gps-version 3 --db-size 4096 \
    --db-date 20150101 >/dev/null

"$host/vantel-sim" --model 3 --ui 5 --dsp 3 --gps 2 --db 20140312 \
    --link "$build/wine-ports/COM5" >"$workdir/sim.out" 2>&1 &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null || true' EXIT

printf '[latest_file]\r\nFILE_PATH=%s\r\nFILE_NAME=sample.bin\r\n' "$(win "$workdir/sample.bin")" \
    >"$workdir/OrvaneKSeriesToolv00.ini"

# Wine's own desktop draws the caption and frame that a window manager would.
xvfb-run -a -s "-screen 0 640x720x24" bash -c '
    cd "$2"
    "$0/tests/win32/wine_run.sh" "$1" explorer /desktop=vantel,600x680 \
        "$1/bin/vantel-gui.exe" --port COM5 &
    sleep 8
    # The window sits at the desktop'"'"'s top left corner; its size follows from the template.
    xwd -root -silent | convert xwd:- -crop 448x583+0+0 +repage "$0/docs/windows-window.png"
    "$0/tests/win32/wine_run.sh" "$1" wineboot -e >/dev/null 2>&1 || true
' "$root" "$build" "$workdir"
echo "wrote docs/windows-window.png"
