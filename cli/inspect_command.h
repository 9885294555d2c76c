#pragma once

#include <CLI/CLI.hpp>

namespace vantel::cli {

// `vantel inspect FILE [--json]`: inspects a package file as the window does when its file field
// changes, and prints the "Download File" group (or, with --json, one object with the statics,
// the sound version and the messages). Exit 0 when the file passed, 1 when it was refused or
// could not be opened. The command's exit code lands in exitCode when it runs.
void RegisterInspectCommand(CLI::App& app, int& exitCode);

}  // namespace vantel::cli
