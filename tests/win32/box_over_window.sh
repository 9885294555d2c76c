#!/usr/bin/env bash
# A message box over vantel-gui.exe's window is drawn, as a person sees it on the X display: the
# box that a bad package brings before the window opens is measured alone, then the same box
# brought by "Start Download" over the window, and the two must look alike.
#   box_over_window.sh WINE_RUN VANTEL_GUI_EXE [PICTURE.png]
# With PICTURE the window and the box over it are also saved there.
#
# Wine 8 shows a top-level window that lies wholly inside another window of its own process as a
# black rectangle, whatever the program draws. The box is centred on the screen, so the window is
# moved to put the screen's centre on its right edge, and the box sticks out past it.
set -euo pipefail

# On a display of its own, with a window manager as a desktop has.
if [ -z "${BOX_OVER_WINDOW_DISPLAY:-}" ]; then
    BOX_OVER_WINDOW_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
wine_run=$1
program=$2
picture=${3:-}
caption="Orvane K Series Vantel V1.28"
screen_width=1024
# The window's outer width, and "Start Download" inside it, at its place in the template.
window_width=443
button_x=107
button_y=424

work=$(mktemp -d)
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm ${gui:-} 2>/dev/null || true; rm -rf "$work"' EXIT
head -c 10 /dev/zero >"$work/bad.bin"
(cd "$work" && exec "$wine_run" "$program" --port COM99 bad.bin >/dev/null 2>&1) &
gui=$!

# The shown window with the caption that is (box) or is not (window) narrower than 300 pixels.
find_shown() {
    local id width
    for id in $(xdotool search --onlyvisible --name "$caption" 2>/dev/null); do
        width=$(xwininfo -id "$id" | awk '/Width:/ {print $NF}')
        if { [ "$1" = box ] && [ "$width" -lt 300 ]; } ||
            { [ "$1" = window ] && [ "$width" -ge 300 ]; }; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# Generous: a Wine start on a busy machine takes seconds.
wait_shown() {
    local _
    for _ in $(seq 240); do
        if find_shown "$1" >/dev/null; then
            sleep 2 # for its painting to reach the display
            find_shown "$1"
            return 0
        fi
        sleep 0.5
    done
    echo "no $1 appeared" >&2
    return 1
}

# The inside of the window on the screen: X Y WIDTH HEIGHT (xdotool counts a frame twice).
place() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
        /Width:/ {w = $NF} /Height:/ {h = $NF} END {print x, y, w, h}'
}

# Mean brightness, 0 to 255, of the inside of the window as the display shows it.
brightness() {
    local x y w h
    read -r x y w h < <(place "$1")
    xwd -root -silent | convert xwd:- -crop "${w}x${h}+${x}+${y}" -colorspace gray \
        -format "%[fx:round(mean*255)]" info:
}

box=$(wait_shown box)
alone=$(brightness "$box")
xdotool key Return
window=$(wait_shown window)
xdotool windowmove "$window" $((screen_width / 2 - window_width)) 40
sleep 1
xdotool mousemove --window "$window" "$button_x" "$button_y" click 1
box=$(wait_shown box)
over=$(brightness "$box")
if [ -n "$picture" ]; then
    read -r x y _ _ < <(place "$window")
    xwd -root -silent | convert xwd:- -crop "535x592+$((x - 10))+$((y - 30))" +repage "$picture"
fi
echo "box alone: brightness $alone; box over the window: $over"
# A box that is not drawn is black (0); a drawn one is mostly its light face.
[ "$alone" -gt 128 ] && [ $((alone - over)) -lt 16 ] && [ $((over - alone)) -lt 16 ]
