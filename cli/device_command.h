#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/all_devices.h"
#include "cli/terminal_view.h"
#include "serial/wire_trace.h"

// The skeleton that the commands working on devices (download, versions) share: their common
// options and the run on one device or on every device found.
namespace vantel::cli {

struct DeviceOptions {
    std::vector<std::string> ports;
    bool json = false;
    bool all = false;
    std::string trace;
};

// Adds --port (repeatable), --json, --all and --trace; the helps of --json and --all say what
// the command prints and does.
void AddDeviceOptions(CLI::App& command, DeviceOptions& options, const std::string& jsonHelp,
                      const std::string& allHelp);

// Where one run on a device shows itself.
struct DeviceScreen {
    std::vector<std::string> ports;  // the ports to probe; empty: the system's list
    std::ostream& messages;
    ProgressSink* progress = nullptr;  // the --all board's, or null
    bool single = false;               // the only run of the command, on stderr
    WireTrace* trace = nullptr;        // null: none
};
using DeviceRun = std::function<DeviceOutcome(const DeviceScreen& screen)>;

// Opens the trace, then runs once on the named ports (printing the outcome's text or JSON on
// stdout) or, with --all, once per device found (RunOnAllDevices). Returns the exit code.
int RunOnDevices(const DeviceOptions& options, const DeviceRun& run);

}  // namespace vantel::cli
