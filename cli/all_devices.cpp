/*
 * Finds the ports with a device, runs the job on them in parallel and merges the outcomes. The
 * list of ports fixes the order: outcome k and progress row k belong to port k throughout. Result
 * lines, standard output and the exit code are produced only after every job has ended, so they
 * come in port order and not in order of finishing.
 */
#include "cli/all_devices.h"

#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "cli/device_search.h"
#include "cli/exit_codes.h"
#include "cli/no_device_reasons.h"
#include "cli/prefixed_lines.h"
#include "cli/progress_board.h"
#include "platform/terminal.h"

namespace vantel::cli {
namespace {

std::string PortPrefix(const std::string& port) {
    return port + ": ";
}

void PrintOutcomes(const std::vector<std::string>& ports,
                   const std::vector<DeviceOutcome>& outcomes, bool json) {
    if (json) {
        Json devices = Json::array();
        for (size_t k = 0; k < ports.size(); ++k) {
            Json device = {{"port", ports[k]}};
            // The job's keys are added after "port", so a job that used that key itself would
            // replace the port.
            for (const auto& [key, value] : outcomes[k].json.items()) {
                device[key] = value;
            }
            devices.push_back(device);
        }
        std::cout << JsonText(Json{{"devices", devices}}) << '\n';
        return;
    }
    std::mutex outMutex;
    for (size_t k = 0; k < ports.size(); ++k) {
        PrefixedLines(std::cout, outMutex, PortPrefix(ports[k])) << outcomes[k].text;
    }
}

}  // namespace

int RunOnAllDevices(const std::vector<std::string>& named, bool json, const DeviceJob& job,
                    WireTrace* trace) {
    ProbeRecord probes(platform::SystemSerial());
    const std::vector<std::string> ports = FindAnnouncingPorts(probes, named, trace);
    if (ports.empty()) {
        WriteNoDeviceReasons(std::cerr, probes.Probes(named.empty() ? probes.ListPorts() : named));
    }
    const bool terminal = platform::IsTerminal(platform::StandardStream::Error);
    std::optional<ProgressBoard> board;
    if (terminal && !ports.empty()) {
        board.emplace(std::cerr, platform::SystemClock(), ports);
    }
    std::mutex errMutex;
    // Sized before the threads start and not resized after, so each thread can write its own
    // element without a lock.
    std::vector<DeviceOutcome> outcomes(ports.size());
    {
        // The end of this block joins the threads; the outcomes must not be read before it. An
        // exception that left a job would end the whole program.
        std::vector<std::jthread> runs;
        for (size_t k = 0; k < ports.size(); ++k) {
            runs.emplace_back([&, k] {
                // On a terminal the board owns stderr; the messages wait for the result lines.
                std::ostream discarded(nullptr);
                PrefixedLines lines(std::cerr, errMutex, PortPrefix(ports[k]));
                outcomes[k] =
                    job(ports[k], board ? discarded : lines, board ? &board->Row(k) : nullptr);
            });
        }
    }
    if (board) {
        board->Finish();
        for (size_t k = 0; k < ports.size(); ++k) {
            std::cerr << PortPrefix(ports[k]) << outcomes[k].result << '\n';
        }
    }
    PrintOutcomes(ports, outcomes, json);
    // Starts as false without ports, since the loop over no outcomes would otherwise report
    // success.
    bool allSucceeded = !ports.empty();
    for (const DeviceOutcome& outcome : outcomes) {
        allSucceeded = allSucceeded && outcome.success;
    }
    return allSucceeded ? kExitSuccess : kExitFailure;
}

}  // namespace vantel::cli
