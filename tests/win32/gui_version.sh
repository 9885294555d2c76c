#!/usr/bin/env bash
# vantel-gui.exe --version prints its version on the standard output it inherited and ends,
# without opening the window:
#   gui_version.sh WINE_RUN VANTEL_GUI_EXE VERSION
# Without a display the window could not open, so a run that tried would fail or hang instead of
# printing; the time-out is far above a Wine start on a busy machine.
set -euo pipefail
wine_run=$1
program=$2
expected="vantel-gui $3"
got=$(env -u DISPLAY timeout 120 "$wine_run" "$program" --version)
if [ "$got" != "$expected" ]; then
    echo "printed: '$got'"
    echo "expected: '$expected'"
    exit 1
fi
echo "$got"
