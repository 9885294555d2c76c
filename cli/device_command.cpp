/*
 * Binds the shared command-line options to a DeviceOptions, then turns a command's run callback
 * into printed output and an exit code. CLI11 writes through references when it parses, so the
 * options object has to outlive the parse. RunOnDevices owns the trace and lends it to the runs as
 * a raw pointer.
 */
#include "cli/device_command.h"

#include <iostream>
#include <memory>

#include "cli/exit_codes.h"
#include "cli/json.h"
#include "cli/trace_option.h"

namespace vantel::cli {

void AddDeviceOptions(CLI::App& command, DeviceOptions& options, const std::string& jsonHelp,
                      const std::string& allHelp) {
    // Each --port takes one value, so in "--port A FILE" the FILE is left for the positional
    // argument; repeats append to the list in order.
    command
        .add_option("--port", options.ports,
                    "Probe this port (repeat for more, in order) instead of the system's list")
        ->allow_extra_args(false);
    command.add_flag("--json", options.json, jsonHelp);
    command.add_flag("--all", options.all, allHelp);
    AddTraceOption(command, options.trace);
}

int RunOnDevices(const DeviceOptions& options, const DeviceRun& run) {
    std::unique_ptr<WireTrace> trace;
    if (!OpenTraceOption(options.trace, trace)) {
        return kExitFailure;
    }
    if (options.all) {
        return RunOnAllDevices(
            options.ports, options.json,
            [&run, &trace](const std::string& port, std::ostream& messages,
                           ProgressSink* progress) {
                // One port per run holds each device's run to its own device.
                return run({.ports = {port},
                            .messages = messages,
                            .progress = progress,
                            .single = false,
                            .trace = trace.get()});
            },
            trace.get());
    }
    const DeviceOutcome outcome = run({.ports = options.ports,
                                       .messages = std::cerr,
                                       .progress = nullptr,
                                       .single = true,
                                       .trace = trace.get()});
    // Messages go to stderr, so stdout carries one parseable JSON object. The outcome is printed
    // on failure too; its text brings its own line ends.
    std::cout << (options.json ? JsonText(outcome.json) + "\n" : outcome.text);
    return outcome.success ? kExitSuccess : kExitFailure;
}

}  // namespace vantel::cli
