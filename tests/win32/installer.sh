#!/usr/bin/env bash
# The Windows installer and zip that `cpack` makes in the windows build, tried under Wine in a
# prefix of their own, with winemenubuilder off so that no shortcut reaches the real desktop:
#   installer.sh BUILD_DIR VERSION
# A silent install for the current user into a temporary folder with the PATH option, the
# installed programs' --version, the Start menu shortcut and its folder, then a silent uninstall
# that leaves only the person's own settings and log; then the same for everyone; and a PATH too
# long to change, left alone.
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/vantel-installer-XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$1"; exit 1; }
win() { echo "Z:${1//\//\\}"; }

(cd "$build" && cpack -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
installer=$work/out/vantel-$version-win64.exe
zip=$work/out/vantel-$version-win64.zip
[ -f "$installer" ] && [ -f "$zip" ] || { ls "$work/out"; fail "no installer or zip"; }
listed=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(n for n in zipfile.ZipFile(sys.argv[1]).namelist() if not n.endswith("/"))))' "$zip")
expected=$(printf 'vantel-%s-win64/README.md\nvantel-%s-win64/vantel-gui.exe\nvantel-%s-win64/vantel.exe' "$version" "$version" "$version")
[ "$listed" = "$expected" ] || { echo "$listed"; fail "the zip holds other files"; }

wineboot -i </dev/null >/dev/null 2>&1
folder=$work/installed
wine "$installer" /S /CurrentUser /AddToPath "/D=$(win "$folder")" </dev/null >/dev/null 2>&1
wineserver -w
for f in vantel.exe vantel-gui.exe README.md Uninstall.exe; do
    [ -f "$folder/$f" ] || fail "$f was not installed"
done
[ "$(wine "$folder/vantel.exe" --version </dev/null 2>/dev/null | tr -d '\r')" = "vantel $version" ] ||
    fail "the installed vantel.exe does not answer --version"
[ "$(wine "$folder/vantel-gui.exe" --version </dev/null 2>/dev/null | tr -d '\r')" = \
    "vantel-gui $version" ] || fail "the installed vantel-gui.exe does not answer --version"

user_dir=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -1)
shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Vantel.lnk"
[ -f "$shortcut" ] || fail "no Start menu shortcut"
python3 - "$shortcut" <<'PY' || fail "the shortcut does not start vantel-gui.exe in %USERPROFILE%\Vantel"
import sys
data = open(sys.argv[1], "rb").read()
for text in ("vantel-gui.exe", "%USERPROFILE%\\Vantel"):
    if text.encode("utf-16-le") not in data and text.encode() not in data:
        sys.exit(1)
PY
[ -d "$user_dir/Vantel" ] || fail "the folder of the settings was not made"
path=$(wine reg query 'HKCU\Environment' /v Path </dev/null 2>/dev/null | tr -d '\r')
grep -qF "$(win "$folder")" <<<"$path" || { echo "$path"; fail "vantel.exe is not on the PATH"; }
echo "installed: $(ls "$folder" | tr '\n' ' ')"

# The person's own files, which the uninstaller keeps.
echo "[logging]" >"$user_dir/Vantel/OrvaneKSeriesToolv00.ini"
echo "log" >"$user_dir/Vantel/test_log.txt"
wine "$folder/Uninstall.exe" /S /CurrentUser </dev/null >/dev/null 2>&1
wineserver -w
[ ! -e "$folder" ] || { ls -la "$folder"; fail "the installation folder is left"; }
[ ! -e "$shortcut" ] || fail "the shortcut is left"
path=$(wine reg query 'HKCU\Environment' /v Path </dev/null 2>/dev/null | tr -d '\r' || true)
if grep -qF "$(win "$folder")" <<<"$path"; then fail "the PATH keeps the entry"; fi
[ "$(ls "$user_dir/Vantel" | tr '\n' ' ')" = "OrvaneKSeriesToolv00.ini test_log.txt " ] ||
    fail "the settings and the log were not kept"

# For everyone: the shortcut in the common Start menu, and every other person's folder made by
# Windows' Active Setup at their next logon.
everyone=$work/everyone
wine "$installer" /S /AllUsers "/D=$(win "$everyone")" </dev/null >/dev/null 2>&1
wineserver -w
[ -f "$everyone/vantel-gui.exe" ] || fail "the installation for everyone did not install"
common="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vantel.lnk"
[ -f "$common" ] || fail "no Start menu shortcut for everyone"
active_setup='HKLM\Software\Microsoft\Active Setup\Installed Components\Vantel'
wine reg query "$active_setup" /v StubPath </dev/null 2>/dev/null | grep -qF 'mkdir "%USERPROFILE%\Vantel"' ||
    fail "no Active Setup entry that makes the folder"
wine "$everyone/Uninstall.exe" /S /AllUsers </dev/null >/dev/null 2>&1
wineserver -w
[ ! -e "$everyone" ] && [ ! -e "$common" ] || fail "the installation for everyone is left"
if wine reg query "$active_setup" </dev/null >/dev/null 2>&1; then
    fail "the Active Setup entry is left"
fi

# A PATH too long for the installer's strings is left as it was.
long_path="C:\\$(printf 'x%.0s' $(seq 1100))"
wine reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$long_path" /f </dev/null >/dev/null 2>&1
wine "$installer" /S /CurrentUser /AddToPath "/D=$(win "$folder")" </dev/null >/dev/null 2>&1
wineserver -w
[ -f "$folder/vantel.exe" ] || fail "the installation beside a long PATH did not install"
path=$(wine reg query 'HKCU\Environment' /v Path </dev/null 2>/dev/null | tr -d '\r')
grep -qF "$long_path" <<<"$path" || fail "the long PATH was changed"
if grep -qF "$(win "$folder")" <<<"$path"; then fail "the long PATH was cut to add the entry"; fi
wine "$folder/Uninstall.exe" /S /CurrentUser </dev/null >/dev/null 2>&1
wineserver -w
echo "installed, started and uninstalled, leaving the person's settings and log"
