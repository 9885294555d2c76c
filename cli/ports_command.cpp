#include "cli/ports_command.h"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/json.h"
#include "cli/port_advice.h"
#include "platform/device_access.h"
#include "platform/serial_device.h"

namespace vantel::cli {
namespace {

struct PortsOptions {
    std::vector<std::string> ports;
    bool json = false;
};

struct PortReport {
    std::string port;
    platform::OpenError error;
    std::string advice;
};

PortReport Check(platform::SerialSystem& system, const std::string& port) {
    PortReport report{port, {}, {}};
    // The handle goes at once: the port is free again for whoever probes next.
    const bool opened = system.Open(port, &report.error) != nullptr;
    if (opened) {
        report.error = {};
        return report;
    }
    const platform::DeviceAccess access =
        report.error.failure == platform::OpenFailure::PermissionDenied
            ? platform::DeviceAccessOf(port)
            : platform::DeviceAccess{};
    report.advice = PortAdvice(port, report.error, access);
    return report;
}

int RunPorts(const PortsOptions& options) {
    platform::SerialSystem& system = platform::SystemSerial();
    const std::vector<std::string> ports =
        options.ports.empty() ? system.ListPorts() : options.ports;
    std::vector<PortReport> reports;
    bool anyOpens = false;
    for (const std::string& port : ports) {
        reports.push_back(Check(system, port));
        anyOpens = anyOpens || reports.back().error.failure == platform::OpenFailure::None;
    }
    if (options.json) {
        Json list = Json::array();
        for (const PortReport& r : reports) {
            list.push_back({{"port", r.port},
                            {"opens", r.error.failure == platform::OpenFailure::None},
                            {"problem", FailureName(r.error.failure)},
                            {"advice", r.advice}});
        }
        std::cout << JsonText({{"ports", list}}) << '\n';
    } else if (reports.empty()) {
        std::cout << "No serial port found. Plug the device in, or name its port with --port.\n";
    } else {
        for (const PortReport& r : reports) {
            std::cout << r.port << ": " << (r.advice.empty() ? "can be opened" : r.advice) << '\n';
        }
    }
    return anyOpens ? kExitSuccess : kExitFailure;
}

}  // namespace

void RegisterPortsCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<PortsOptions>();
    CLI::App* command = app.add_subcommand(
        "ports", "List the serial ports a device is looked for on, and whether each can be opened");
    command->add_option("--port", options->ports, "Check this port instead of the system's list")
        ->allow_extra_args(false);
    command->add_flag("--json", options->json,
                      "Print one JSON object: ports, each with port, opens, problem and advice");
    command->callback([options, &exitCode] { exitCode = RunPorts(*options); });
}

}  // namespace vantel::cli
