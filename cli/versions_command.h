#pragma once

#include <CLI/CLI.hpp>

namespace vantel::cli {

// `vantel versions [--port DEV]... [--all] [--json]`: reads the connected device's model and
// versions once, as "Read Version" does with auto connect off, and prints the "Connection Status"
// and the "Current Version" group (or, with --json, one object with exactly the statics' texts:
// status, model, ui, dsp, gps, db). --port names the ports to probe, in order, instead of the
// system's list. With --all, every device found on those ports is read at once, each on its own
// port, and printed as RunOnAllDevices (cli/all_devices.h) tells. Exit 0 when connected (with
// --all: every device found, and one at least), 1 when not, 2 for usage errors, 130 when Ctrl-C
// stopped the reads (they end at their next step, the message "Interrupted"). The command's exit
// code lands in exitCode when it runs.
void RegisterVersionsCommand(CLI::App& app, int& exitCode);

}  // namespace vantel::cli
