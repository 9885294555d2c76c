#!/usr/bin/env bash
# vantel.exe under Wine, for `vantel-soak --vantel` (README, "Run every test"):
#   wine_vantel.sh WINDOWS_BUILD_DIR ARGS...
# Runs the build's bin/vantel.exe in the build's own Wine prefix, where COM5 and COM6 lead to
# links in WINDOWS_BUILD_DIR/wine-ports, and hands every absolute path among the arguments over
# as Wine's Z: path.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
shift
args=()
for arg in "$@"; do
    if [[ $arg == /* ]]; then
        arg="Z:${arg//\//\\}"
    fi
    args+=("$arg")
done
exec "$here/../../tests/win32/wine_run.sh" "$build" "$build/bin/vantel.exe" "${args[@]}"
