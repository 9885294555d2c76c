#pragma once

#include <CLI/CLI.hpp>

namespace vantel::cli {

// `vantel versions [--port DEV]... [--all] [--json] [--trace TRACE]`: reads the connected device's
// model and versions once, as "Read Version" does with auto connect off, and prints the "Connection
// Status" and the "Current Version" group (or, with --json, one object with exactly the statics'
// texts: status, model, ui, dsp, gps, db). --port names the ports to probe, in order, instead of
// the system's list. When no device announced itself, stderr gets one line per port probed saying
// why ("port: reason"), or that there is no serial port at all; when one did but gave no UI
// version, one line on what it did at which step of "SWV", also the JSON's "reason". With --all,
// every device found on those ports is read at once, each on its own port, and printed as
// RunOnAllDevices (cli/all_devices.h) tells. --trace writes the wire trace of every port to TRACE
// (replaced); a TRACE that cannot be written exits 1 before any port is touched. Exit 0 when
// connected (with --all: every device found, and one at least), 1 when not, 2 for usage errors,
// 130 when Ctrl-C stopped the reads (they end at their next step, the message "Interrupted"). The
// command's exit code lands in exitCode when it runs.
void RegisterVersionsCommand(CLI::App& app, int& exitCode);

}  // namespace vantel::cli
