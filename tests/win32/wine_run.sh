#!/usr/bin/env bash
# Runs a Windows program under Wine in the build folder's own prefix, for ctest and by hand:
#   wine_run.sh BUILD_DIR PROGRAM.exe [ARGS...]
# The first run makes the prefix and maps the fixed COM names to links in BUILD_DIR/wine-ports,
# which the device bench points at a simulated device. A wineserver that outlives each program by
# a minute spares every start the server's own start-up (3 s instead of 0.07 s).
set -euo pipefail

fail() {
    echo "wine_run.sh: $*" >&2
    exit 1
}

[ $# -ge 2 ] || fail "usage: wine_run.sh BUILD_DIR PROGRAM.exe [ARGS...]"
# Wine refuses a relative prefix.
build=$(cd "$1" 2>/dev/null && pwd) || fail "no build folder $1"
shift

export WINEPREFIX=$build/wine-prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers: nothing here needs .NET or HTML.
export WINEDLLOVERRIDES="mscoree,mshtml="
ports=$build/wine-ports
com_names=(COM5 COM6 COM12)
setup_log=$build/wine-setup.log

# Runs one step of making the prefix; on failure says which, with Wine's own words.
setup_step() {
    local what=$1
    shift
    "$@" </dev/null >>"$setup_log" 2>&1 9>&- ||
        fail "$what failed in $WINEPREFIX (exit $?); Wine said:"$'\n'"$(tail -n 20 "$setup_log")"
}

mkdir -p "$ports" || fail "cannot make the port folder $ports"
{
    flock 9
    if [ ! -f "$WINEPREFIX/vantel-ready" ]; then
        : >"$setup_log"
        rm -rf "$WINEPREFIX"
        setup_step "making the Wine prefix (wineboot -i)" wineboot -i
        for com in "${com_names[@]}"; do
            setup_step "mapping $com to $ports/$com" \
                wine reg add 'HKLM\Software\Wine\Ports' /v "$com" /t REG_SZ /d "$ports/$com" /f
        done
        # The server reads the port map when it starts.
        wineserver -k || true
        wineserver -w || true
        touch "$WINEPREFIX/vantel-ready"
    fi
    # Fails at once when one already runs. A new server's first client starts Wine's own
    # services, which live as long as the server: they must hold neither the caller's output
    # nor the lock.
    if wineserver -p60 </dev/null >/dev/null 2>&1 9>&-; then
        wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
    fi
} 9>"$build/wine-prefix.lock"

exec wine "$@"
