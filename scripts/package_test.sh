#!/usr/bin/env bash
# Makes the Debian package of the release build, unpacks it into a scratch folder and runs the
# unpacked programs on a package file they make themselves. Needs a finished release build.
set -euo pipefail
cd "$(dirname "$0")/.."

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd build/release && cpack -G DEB -B "$scratch/out" >/dev/null)
deb=$(echo "$scratch"/out/vantel_*.deb)
dpkg-deb -x "$deb" "$scratch/root"

# The dependencies come from the libraries the programs link, not from a list kept by hand.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libqt6widgets6; do
    if [[ "$depends" != *"$library"* ]]; then
        echo "the package does not depend on $library: $depends"
        exit 1
    fi
done
for file in usr/bin/vantel-gui usr/bin/vantel-sim usr/share/applications/vantel.desktop \
    usr/share/icons/hicolor/48x48/apps/vantel.png; do
    [ -e "$scratch/root/$file" ] || { echo "the package lacks /$file"; exit 1; }
done

bin=$scratch/root/usr/bin
"$bin/vantel" --version
env -u DISPLAY -u WAYLAND_DISPLAY "$bin/vantel-gui" --version
head -c 1000 /dev/zero >"$scratch/ui.img"
"$bin/vantel" pack -o "$scratch/k4.bin" --model 3 --ui "$scratch/ui.img" --ui-version 5
"$bin/vantel" inspect "$scratch/k4.bin"
echo "$(basename "$deb"): unpacked programs run"
