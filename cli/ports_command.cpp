/*
 * Tries to open each serial port once and reports the result as text or JSON. The ports come from
 * the command line or, if none were named, from the system; each one yields a report with its
 * error and the advice looked up for it. All reports are gathered before anything is printed, and
 * both output forms and the exit code are drawn from them.
 */
#include "cli/ports_command.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/json.h"
#include "cli/port_advice.h"
#include "platform/port_holder.h"
#include "platform/serial_device.h"

namespace vantel::cli {
namespace {

struct PortsOptions {
    std::vector<std::string> ports;
    bool json = false;
};

// For a port that opened, error and problem both keep their default values.
struct PortReport {
    std::string port;
    platform::OpenError error;
    PortProblem problem;
};

PortReport Check(platform::SerialSystem& system, const std::string& port) {
    PortReport report{port, {}, {}};
    // The handle goes at once: the port is free again for whoever probes next.
    if (system.Open(port, &report.error) != nullptr) {
        // Drops whatever the attempt left behind; RunPorts takes a failure of None as "opened".
        report.error = {};
        return report;
    }
    // Looked up right after the failed attempt, while the program that holds the port is likely
    // still there.
    report.problem = LookUpPortProblem(port, report.error);
    return report;
}

Json HolderJson(const std::optional<platform::PortHolder>& holder) {
    if (!holder) {
        // Becomes null in the JSON, so the "holder" key is present for every port.
        return nullptr;
    }
    return {{"pid", holder->processId}, {"name", holder->programName}};
}

int RunPorts(const PortsOptions& options) {
    platform::SerialSystem& system = platform::SystemSerial();
    // Named ports replace the system's list instead of adding to it, and a port named twice is
    // tried twice.
    const std::vector<std::string> ports =
        options.ports.empty() ? system.ListPorts() : options.ports;
    std::vector<PortReport> reports;
    bool anyOpens = false;
    for (const std::string& port : ports) {
        reports.push_back(Check(system, port));
        // Check has already run at this point, so the short circuit skips no port.
        anyOpens = anyOpens || reports.back().error.failure == platform::OpenFailure::None;
    }
    // Tested before the empty case: with --json and no ports the output is still an object, with
    // an empty list, and not the advice sentence.
    if (options.json) {
        Json list = Json::array();
        for (const PortReport& r : reports) {
            list.push_back({{"port", r.port},
                            {"opens", r.error.failure == platform::OpenFailure::None},
                            {"problem", FailureName(r.error.failure)},
                            {"advice", r.problem.advice},
                            {"holder", HolderJson(r.problem.holder)}});
        }
        std::cout << JsonText({{"ports", list}}) << '\n';
    } else if (reports.empty()) {
        std::cout << kNoSerialPortAdvice << '\n';
    } else {
        for (const PortReport& r : reports) {
            std::cout << r.port << ": "
                      << (r.problem.advice.empty() ? "can be opened" : r.problem.advice) << '\n';
        }
    }
    return anyOpens ? kExitSuccess : kExitFailure;
}

}  // namespace

void RegisterPortsCommand(CLI::App& app, int& exitCode) {
    // Shared with the callback, because CLI11 fills the fields and runs the command after this
    // function has returned.
    auto options = std::make_shared<PortsOptions>();
    CLI::App* command = app.add_subcommand(
        "ports", "List the serial ports a device is looked for on, and whether each can be opened");
    // Each --port takes exactly one value, so several ports need the option repeated: --port A
    // --port B.
    command->add_option("--port", options->ports, "Check this port instead of the system's list")
        ->allow_extra_args(false);
    command->add_flag("--json", options->json,
                      "Print one JSON object: ports, each with port, opens, problem, advice and "
                      "holder");
    command->callback([options, &exitCode] { exitCode = RunPorts(*options); });
}

}  // namespace vantel::cli
