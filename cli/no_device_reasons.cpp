/*
 * Remembers how the last attempt to open each port ended, and turns that into advice when no
 * device was found. ProbeRecord passes each open on to an inner opener and notes the outcome under
 * a mutex; WriteNoDeviceReasons prints one line for each probe it is given.
 */
#include "cli/no_device_reasons.h"

#include <algorithm>

#include "cli/port_advice.h"

namespace vantel::cli {

std::unique_ptr<platform::SerialHandle> ProbeRecord::Open(const std::string& portName,
                                                          platform::OpenError* why) {
    platform::OpenError error;
    std::unique_ptr<platform::SerialHandle> handle = inner_.Open(portName, &error);
    if (handle) {
        // A recorded failure of None stands for a port that opened, whatever the inner opener left
        // in error.
        error = {};
    }
    {
        // The lock covers the note alone, not the open, so a slow port does not hold up others; a
        // later attempt replaces the earlier result.
        std::lock_guard lock(mutex_);
        lastOpen_[portName] = error;
    }
    if (why != nullptr) {
        *why = error;
    }
    return handle;
}

std::vector<ProbeRecord::Probe> ProbeRecord::Probes(const std::vector<std::string>& order) const {
    std::lock_guard lock(mutex_);
    std::vector<Probe> probes;
    // Ports follow the given order, without repeats and without those never tried; the second loop
    // adds tried ports that order lacks. With order A, B, A and attempts on A and C, the result is
    // A, C.
    for (const std::string& port : order) {
        const auto found = lastOpen_.find(port);
        const bool listed =
            std::ranges::any_of(probes, [&port](const Probe& probe) { return probe.port == port; });
        if (found != lastOpen_.end() && !listed) {
            probes.push_back({port, found->second});
        }
    }
    for (const auto& [port, error] : lastOpen_) {
        if (std::ranges::find(order, port) == order.end()) {
            probes.push_back({port, error});
        }
    }
    return probes;
}

std::string NoDeviceReason(const std::string& port, const platform::OpenError& error,
                           const platform::DeviceAccess& access,
                           const std::optional<platform::PortHolder>& holder) {
    if (error.failure == platform::OpenFailure::None) {
        return "opened, but no device announced itself. Is it switched on, connected, and in "
               "update mode?";
    }
    return PortAdvice(port, error, access, holder);
}

void WriteNoDeviceReasons(std::ostream& out, const std::vector<ProbeRecord::Probe>& probes) {
    if (probes.empty()) {
        out << kNoSerialPortAdvice << '\n';
        return;
    }
    for (const ProbeRecord::Probe& probe : probes) {
        // A port that opened needs no lookup, since its reason does not depend on access rights or
        // a holder.
        const std::string reason = probe.error.failure == platform::OpenFailure::None
                                       ? NoDeviceReason(probe.port, probe.error, {}, std::nullopt)
                                       : LookUpPortProblem(probe.port, probe.error).advice;
        out << probe.port << ": " << reason << '\n';
    }
}

}  // namespace vantel::cli
