#!/usr/bin/env bash
# Fails when a Windows program imports a DLL that Windows itself does not bring:
#   system_imports.sh PROGRAM.exe...
set -euo pipefail
allowed='^(kernel32|user32|gdi32|comctl32|comdlg32|advapi32|shell32|msvcrt|ucrtbase)\.dll$'
status=0
for program in "$@"; do
    imports=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\tDLL Name: //p')
    echo "$(basename "$program"): $(echo "$imports" | tr '\n' ' ')"
    while read -r dll; do
        if ! echo "$dll" | tr '[:upper:]' '[:lower:]' | grep -qE "$allowed"; then
            echo "  $dll is not part of Windows"
            status=1
        fi
    done <<<"$imports"
done
exit $status
