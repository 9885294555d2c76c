#!/usr/bin/env bash
# The README's lines for trying the Windows programs under Wine work as written, from the
# repository's root with the build folder named relative to it:
#   readme_wine_lines.sh SOURCE_DIR BUILD_DIR HOST_SIM
# The simulator's line and the command line's are run (the window's needs a display; the window
# tests cover it); the versions of the simulated K4 must come out. The set-up of wine_run.sh says
# what failed: a missing build folder, and a Wine that cannot make the prefix.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
host_sim=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/vantel-readme-XXXXXX")
# shellcheck source=tests/win32/sim_helpers.sh
source "$(dirname "$0")/sim_helpers.sh"
cleanup() {
    stop_devices
    rm -rf "$work"
}
trap cleanup EXIT
cd "$source_dir"

# The sh block that follows "To try them under Wine" in the README.
mapfile -t lines < <(awk '/To try them under Wine/ { after = 1 }
    after && /^```sh$/ { block = 1; next }
    block && /^```$/ { exit }
    block { print }' README.md)
[ "${#lines[@]}" -eq 3 ] || { echo "expected three lines, found:"; printf '%s\n' "${lines[@]}"; exit 1; }
printf '%s\n' "${lines[@]}"

# The lines name build/windows; a build elsewhere, or with the simulator of another build, runs
# them with its own paths.
relative=$(realpath --relative-to="$source_dir" "$build")
sim_line=${lines[0]//build\/windows/$relative}
[ -x "$relative/host/bin/vantel-sim" ] || sim_line=${sim_line/"$relative/host/bin/vantel-sim"/$host_sim}
versions_line=${lines[1]//build\/windows/$relative}
[[ $sim_line == *' &' ]] || { echo "the simulator's line does not run it in the background"; exit 1; }

eval "${sim_line% &} >'$work/sim.out' 2>&1 &"
sim_pids+=($!)
link=$(awk '{ for (i = 1; i < NF; ++i) if ($i == "--link") print $(i + 1) }' <<<"$sim_line")
wait_for_link "$link" "$work/sim.out"
output=$(eval "$versions_line" 2>&1) || { echo "$output"; echo "the line failed"; exit 1; }
echo "$output"
if ! grep -q 'Connected!' <<<"$output" || ! grep -q 'K4' <<<"$output"; then
    echo "no versions of the K4 came out"
    cat "$work/sim.out"
    exit 1
fi

# A set-up that fails says what failed.
expect_failure() {
    local said
    if said=$("$@" 2>&1); then
        echo "wine_run.sh did not fail"
        exit 1
    fi
    echo "$said"
    grep -qF "$expected" <<<"$said" || { echo "expected it to say: $expected"; exit 1; }
}
expected="no build folder $work/missing"
expect_failure tests/win32/wine_run.sh "$work/missing" cmd /c exit
mkdir -p "$work/fake-wine" "$work/build"
printf '#!/bin/sh\necho "cannot create the prefix: disk full" >&2\nexit 3\n' \
    >"$work/fake-wine/wineboot"
chmod +x "$work/fake-wine/wineboot"
expected="making the Wine prefix (wineboot -i) failed in $work/build/wine-prefix (exit 3)"
PATH=$work/fake-wine:$PATH expect_failure tests/win32/wine_run.sh "$work/build" cmd /c exit
expected="cannot create the prefix: disk full"
PATH=$work/fake-wine:$PATH expect_failure tests/win32/wine_run.sh "$work/build" cmd /c exit
