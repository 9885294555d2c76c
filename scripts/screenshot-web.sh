#!/usr/bin/env bash
# Redraws docs/web.png: the page a person uses in headless Chromium, next to a simulated K4
# reached through the test bridge, with a sample package chosen. Needs the release build's
# vantel, vantel-sim and web_serial_bridge and the web build (scripts/test.sh makes them).
set -euo pipefail
cd "$(dirname "$0")/.."
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
mkdir -p docs
node tests/web/page_picture.mjs docs/web.png
