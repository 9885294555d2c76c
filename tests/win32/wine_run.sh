#!/usr/bin/env bash
# Runs a Windows program under Wine in the build folder's own prefix, for ctest and by hand:
#   wine_run.sh BUILD_DIR PROGRAM.exe [ARGS...]
# The first run makes the prefix and maps the fixed COM names to links in BUILD_DIR/wine-ports,
# which the device bench points at a simulated device. A wineserver that outlives each program by
# a minute spares every start the server's own start-up (3 s instead of 0.07 s).
set -euo pipefail
build=$1
shift

export WINEPREFIX=$build/wine-prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers: nothing here needs .NET or HTML.
export WINEDLLOVERRIDES="mscoree,mshtml="
ports=$build/wine-ports
com_names=(COM5 COM6 COM12)

{
    flock 9
    if [ ! -f "$WINEPREFIX/vantel-ready" ]; then
        rm -rf "$WINEPREFIX"
        mkdir -p "$ports"
        wineboot -i </dev/null >/dev/null 2>&1 9>&-
        for com in "${com_names[@]}"; do
            wine reg add 'HKLM\Software\Wine\Ports' /v "$com" /t REG_SZ /d "$ports/$com" /f \
                </dev/null >/dev/null 2>&1 9>&-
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
