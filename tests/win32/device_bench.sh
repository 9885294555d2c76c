#!/usr/bin/env bash
# Runs a command beside a bench of simulated devices on the Linux side, which the command (a test
# under Wine) steers through request files:
#   device_bench.sh SIM PORTS_DIR COMMAND [ARGS...]
# VANTEL_BENCH_DIR (and VANTEL_BENCH_DIR_WIN, as Wine names it) is the folder of the requests:
# the test writes one line to "request" and waits for "reply". Requests:
#   plug COMn [SIM ARGS...]   start a device with those arguments behind COMn
#   move COMn                 the same device now behind COMn only (a new COM name)
#   unplug                    the device goes
# The device's output is kept in "sim.out" there. A program started from Wine returns no exit
# status to it, which is why the Linux side starts the device.
set -uo pipefail
sim=$1
ports=$2
shift 2

bench=$(mktemp -d "${TMPDIR:-/tmp}/vantel-bench-XXXXXX")
export VANTEL_BENCH_DIR=$bench
export VANTEL_BENCH_DIR_WIN="Z:${bench//\//\\}"
sim_pid=""
device=""

clear_links() {
    rm -f "$ports"/COM*
}

unplug() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null
        wait "$sim_pid" 2>/dev/null
    fi
    sim_pid=""
    device=""
    clear_links
}

# Starts the device and waits for its first line, the port's path.
plug() {
    local com=$1
    shift
    unplug
    : >"$bench/sim.out"
    "$sim" "$@" >"$bench/sim.out" 2>&1 &
    sim_pid=$!
    for _ in $(seq 200); do
        device=$(head -n1 "$bench/sim.out" 2>/dev/null)
        [ -n "$device" ] && [ -e "$device" ] && break
        sleep 0.02
    done
    [ -n "$device" ] || return 1
    ln -sfn "$device" "$ports/$com"
}

move() {
    [ -n "$device" ] || return 1
    clear_links
    ln -sfn "$device" "$ports/$1"
}

mkdir -p "$ports"
clear_links
"$@" &
command_pid=$!
while kill -0 "$command_pid" 2>/dev/null; do
    if [ -f "$bench/request" ]; then
        read -r verb args <"$bench/request"
        args=${args%$'\r'}
        rm -f "$bench/request"
        answer=ok
        # shellcheck disable=SC2086 # the arguments are words by design
        case $verb in
            plug) plug $args || answer=failed ;;
            move) move $args || answer=failed ;;
            unplug) unplug ;;
            *) answer="unknown request $verb" ;;
        esac
        echo "$answer" >"$bench/reply.tmp"
        mv "$bench/reply.tmp" "$bench/reply"
    fi
    sleep 0.02
done
wait "$command_pid"
status=$?
unplug
rm -rf "$bench"
exit "$status"
