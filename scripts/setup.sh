#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Vantel needs.
# Idempotent: when everything is already there it only checks and returns.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git ccache dpkg-dev
    clang libclang-rt-dev clang-format clang-tidy
    libgtest-dev libgmock-dev libbenchmark-dev
    libcli11-dev nlohmann-json3-dev
    qt6-base-dev libgl-dev
    xvfb xauth fonts-dejavu-core
    # Pictures of the windows as the display shows them, with a window manager.
    x11-apps x11-utils xdotool imagemagick openbox
    # The Windows programs: cross compiler, GoogleTest's sources, and Wine to run the tests.
    g++-mingw-w64-x86-64-posix googletest wine wine64
    # The web build and its tests in a real browser.
    emscripten chromium nodejs
    # The Windows installer, made by CPack.
    nsis
)
# npm comes with some builds of nodejs (and conflicts with Debian's npm package there).
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
