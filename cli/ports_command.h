#pragma once

#include <CLI/CLI.hpp>

namespace vantel::cli {

// `vantel ports [--port DEV]... [--json]`: the ports that discovery would probe, in order (the
// system's list, or the --port list), each with whether it can be opened and, when not, why and
// what to do, naming the program that holds a busy port when the system lets us read it. Exit 0
// when at least one port can be opened, 1 when none can (or there is none), 2 for usage errors. The
// command's exit code lands in exitCode when it runs.
void RegisterPortsCommand(CLI::App& app, int& exitCode);

}  // namespace vantel::cli
