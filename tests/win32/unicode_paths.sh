#!/usr/bin/env bash
# vantel.exe under Wine on a Western system (code page 1252) with a package in a folder named
# with Cyrillic and CJK letters: inspected, named whole in its messages (on a console too), and
# sent to a simulated K4 behind COM5; and a port so named kept whole in `vantel ports --json`:
#   unicode_paths.sh BUILD_DIR HOST_BIN VANTEL_EXE
set -euo pipefail
# Pinned: Wine takes its locale, and so its legacy code page, from here; the shell's names are
# UTF-8.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
build=$1
host=$2
vantel_exe=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vantel-unicode-XXXXXX")
# shellcheck source=tests/win32/sim_helpers.sh
source "$here/sim_helpers.sh"
cleanup() {
    stop_devices
    rm -rf "$work"
}
trap cleanup EXIT

win() { echo "Z:${1//\//\\}"; }
wine_vantel() { (cd "$work" && "$here/wine_run.sh" "$build" "$vantel_exe" "$@"); }
fail() { echo "$1"; exit 1; }

folder="$work/Пакет 包"
mkdir "$folder"
head -c 3000 /dev/urandom >"$work/ui.img"
"$host/vantel" pack -o "$folder/k4.bin" --model 3 --ui "$work/ui.img" --ui-version 5 >/dev/null

inspected=$(wine_vantel inspect "$(win "$folder/k4.bin")" --json)
echo "$inspected"
grep -qF '"passed":true,"model":"K4","ui":"005."' <<<"$inspected" || fail "not inspected"

status=0
missing=$(wine_vantel inspect "$(win "$folder/gone.bin")" 2>&1) || status=$?
echo "$missing"
[ "$status" -eq 1 ] || fail "inspecting a missing file exited with $status"
grep -qF "Пакет 包" <<<"$missing" || fail "the message does not name the folder whole"

# On a console (Wine draws one on a pseudo-terminal) the name shows whole too; the console's
# cursor moves are dropped from what it drew.
command=$(printf '%q ' "$here/wine_run.sh" "$build" "$vantel_exe" inspect "$(win "$folder/gone.bin")")
drawn=$(cd "$work" && { script -qec "$command" /dev/null </dev/null || true; } |
    sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g')
grep -qF "Пакет" <<<"$drawn" || { echo "$drawn"; fail "the console does not show the name whole"; }

com5=$build/wine-ports/COM5
start_device "$host/vantel-sim" "$com5" "$work/sim.out" --model 3
wine_vantel download "$(win "$folder/k4.bin")" --port COM5 --json >"$work/result.json" ||
    { cat "$work/result.json" "$work/sim.out"; fail "vantel.exe download failed"; }
cat "$work/result.json"
grep -qF '"result":"Download completed!","sent":["UI"]' "$work/result.json" ||
    fail "the package was not sent"

# The JSON carries names and the system's texts as UTF-8.
ports=$(wine_vantel ports --json --port "$(win "$folder/k4.bin")")
echo "$ports"
python3 -c 'import json, sys; json.loads(sys.argv[1])' "$ports" || fail "not JSON"
grep -qF 'Пакет 包' <<<"$ports" || fail "the port's name lost its letters"
if grep -q $'\xef\xbf\xbd' <<<"$ports"; then fail "a text lost its letters"; fi
echo "every name and text arrived whole"
