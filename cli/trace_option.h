#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "serial/wire_trace.h"

namespace vantel::cli {

// Adds `--trace FILE` to the command: the wire trace of the run goes to the file, which is
// replaced.
void AddTraceOption(CLI::App& command, std::string& path);

// Opens the trace the option named into trace: true when none was named or it opened; false, with
// the reason on stderr, when the file cannot be written (the command then exits with 1 before it
// touches a port).
bool OpenTraceOption(const std::string& path, std::unique_ptr<WireTrace>& trace);

}  // namespace vantel::cli
