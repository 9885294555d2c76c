#pragma once

#include <CLI/CLI.hpp>

namespace vantel::cli {

// `vantel pack -o OUT ...`: builds a firmware package (images, sound data, GPS database) or a
// database-only file (--db-only) from files and version numbers. Exit 0 when the file was
// written, 1 when an input could not be read or the output not written, 2 for usage errors.
// The command's exit code lands in exitCode when it runs.
void RegisterPackCommand(CLI::App& app, int& exitCode);

}  // namespace vantel::cli
