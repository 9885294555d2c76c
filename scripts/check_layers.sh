#!/usr/bin/env bash
# Fails when a file outside platform/, app/win32/, app/web/ and tests/ includes an operating-system
# or browser header: every call to the system goes through platform/, so the layers above build
# for Linux, Windows and the browser alike. (The windows' folders speak to their own toolkits.)
set -euo pipefail
cd "$(dirname "$0")/.."

# The banned headers, as extended regular expressions of what stands between <...>.
banned=(
    'unistd\.h' 'fcntl\.h' 'termios\.h' 'poll\.h' 'pty\.h' 'signal\.h' 'csignal' 'spawn\.h'
    'dirent\.h' 'dlfcn\.h' 'pthread\.h' 'sched\.h' 'semaphore\.h' 'syslog\.h' 'grp\.h' 'pwd\.h'
    'sys/.*' 'linux/.*' 'asm/.*' 'netinet/.*' 'arpa/.*' 'mach/.*'
    'windows\.h' 'winbase\.h' 'winreg\.h' 'winsock2?\.h' 'ws2tcpip\.h' 'shlobj\.h' 'shellapi\.h'
    'io\.h' 'direct\.h' 'process\.h' 'tchar\.h' 'conio\.h'
    'emscripten\.h' 'emscripten/.*'
)
pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*<($(IFS='|'; echo "${banned[*]}"))>"

found=$(git ls-files -- '*.cpp' '*.h' ':!platform/' ':!app/win32/' ':!app/web/' ':!tests/' |
    xargs grep -nE "$pattern" || true)
if [ -n "$found" ]; then
    echo "System headers outside platform/ (move the calls behind platform/):"
    echo "$found"
    exit 1
fi
echo "no operating-system or browser header outside platform/, app/win32/, app/web/ and tests/"
