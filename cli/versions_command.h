#pragma once

#include <CLI/CLI.hpp>

namespace vantel::cli {

// `vantel versions [--port DEV]... [--json]`: reads the connected device's model and versions
// once, as "Read Version" does with auto connect off, and prints the "Connection Status" and the
// "Current Version" group (or, with --json, one object with exactly the statics' texts: status,
// model, ui, dsp, gps, db). --port names the ports to probe, in order, instead of the system's
// list. Exit 0 when connected, 1 when not, 2 for usage errors. The command's exit code lands in
// exitCode when it runs.
void RegisterVersionsCommand(CLI::App& app, int& exitCode);

}  // namespace vantel::cli
