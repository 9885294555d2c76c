#!/usr/bin/env bash
# Builds the web preset and serves its page on http://localhost:8080 with the headers that its
# threads need. Open it in Chromium (or Chrome, Edge): Web Serial works on localhost.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
fi
cmake --preset web >/dev/null
cmake --build --preset web
exec node scripts/web_server.mjs build/web/bin "${PORT:-8080}"
