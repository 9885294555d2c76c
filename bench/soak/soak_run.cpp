/*
 * Runs one download against one fresh simulated device and collects what both print. The device
 * starts first, because its first output line is the port that the host is given. While the host
 * runs, the output of both is read in turn; after that the device's last lines are gathered and it
 * is stopped.
 */
#include "bench/soak/soak_run.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "platform/background_process.h"

namespace vantel::soak {
namespace {

using platform::BackgroundProcess;
using Clock = std::chrono::steady_clock;

constexpr int kDeviceStartMs = 5000;
constexpr int kPollMs = 50;
// The device reports an upload just after it acknowledges the closing "END", which a host may
// take as its cue to end.
constexpr int kLastReportMs = 200;

// A file that cannot be opened reads as empty text.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The timeout is for each line, not for the whole call: reading goes on until no line comes within
// it.
void TakeLines(BackgroundProcess& process, std::vector<std::string>& lines, int timeoutMs) {
    std::string line;
    while (process.ReadLine(line, timeoutMs)) {
        lines.push_back(line);
    }
}

}  // namespace

RunRecord RunOnce(const Programs& programs, const std::string& package,
                  const std::vector<sim::Fault>& faults, const PortSlot& slot,
                  const std::string& scratch) {
    RunRecord record;
    std::vector<std::string> simArgs = {programs.sim, "--model", "3"};
    if (!slot.link.empty()) {
        simArgs.insert(simArgs.end(), {"--link", slot.link});
    }
    for (const sim::Fault& fault : faults) {
        simArgs.insert(simArgs.end(), {"--fault", sim::FaultText(fault)});
    }
    const std::unique_ptr<BackgroundProcess> device =
        BackgroundProcess::Start(simArgs, scratch + "-sim.err");
    std::string port;
    if (!device || !device->ReadLine(port, kDeviceStartMs)) {
        record.err = FileText(scratch + "-sim.err");
        return record;
    }
    record.deviceStarted = true;

    std::vector<std::string> args = programs.vantel;
    args.insert(args.end(),
                {"download", package, "--port", slot.name.empty() ? port : slot.name, "--json"});
    const std::string errFile = scratch + "-vantel.err";
    auto host = BackgroundProcess::Start(args, errFile);
    if (host) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(kRunDeadlineMs);
        std::string line;
        // The device's lines are taken as they come, so that a full pipe never stalls it.
        while (!host->OutputEnded()) {
            // Waits only 1 ms for the device, so the host's output is not held up; the pause of
            // the loop is the host's kPollMs.
            TakeLines(*device, record.lines, 1);
            if (host->ReadLine(line, kPollMs)) {
                record.out += line + '\n';
            } else if (Clock::now() > deadline) {
                record.hung = true;
                break;
            }
        }
        if (record.hung) {
            // The exit code stays at -1 here, since Wait is called only for a host that ended by
            // itself.
            host.reset();
        } else {
            record.exitCode = host->Wait();
            while (host->ReadLine(line, 0)) {
                record.out += line + '\n';
            }
        }
    }
    record.err = FileText(errFile);
    // The device gets time for its last report before it is stopped; the second call then takes
    // what is still left to read.
    TakeLines(*device, record.lines, kLastReportMs);
    device->Stop();
    TakeLines(*device, record.lines, 0);
    return record;
}

}  // namespace vantel::soak
