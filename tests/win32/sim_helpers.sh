# shellcheck shell=bash
# Simulated devices for the scripts that test the Windows programs under Wine, sourced:
#   start_device SIM LINK OUTPUT [SIM ARGS...]   a device whose port is at LINK, its lines in OUTPUT
#   wait_for_link LINK OUTPUT                    waits until a device just started has made LINK
#   stop_devices                                 ends every device started here
#   received OUTPUT                              the device's "received:" lines
# A device started otherwise joins sim_pids so that stop_devices ends it too.
sim_pids=()

wait_for_link() {
    for _ in $(seq 250); do
        [ -e "$1" ] && return 0
        sleep 0.02
    done
    echo "the simulated device did not start"
    cat "$2"
    return 1
}

start_device() {
    local sim=$1 link=$2 output=$3
    shift 3
    "$sim" "$@" --link "$link" >"$output" 2>&1 &
    sim_pids+=($!)
    wait_for_link "$link" "$output"
}

stop_devices() {
    [ "${#sim_pids[@]}" -eq 0 ] && return 0
    kill "${sim_pids[@]}" 2>/dev/null || true
    wait "${sim_pids[@]}" 2>/dev/null || true
    sim_pids=()
}

received() {
    grep '^received: ' "$1" || true
}
