#include "cli/device_search.h"

#include <set>
#include <thread>

#include "platform/paths.h"
#include "serial/serial_port.h"

namespace vantel::cli {
namespace {

constexpr int kDiscoveryAttempts = 1;  // as the version query looks for its device

// The ports of the list without a second name for a device already listed. A name that leads
// nowhere is kept: probing it tells the same as for any port that does not answer.
std::vector<std::string> DistinctPorts(const std::vector<std::string>& ports) {
    std::vector<std::string> distinct;
    std::set<std::string> seen;
    for (const std::string& port : ports) {
        const std::string identity = platform::NodeIdentity(port);
        if (identity.empty() || seen.insert(identity).second) {
            distinct.push_back(port);
        }
    }
    return distinct;
}

}  // namespace

std::vector<std::string> FindAnnouncingPorts(platform::SerialSystem& serial,
                                             const std::vector<std::string>& named,
                                             WireTrace* trace) {
    const std::vector<std::string> ports =
        DistinctPorts(named.empty() ? serial.ListPorts() : named);
    std::vector<char> announced(ports.size(), 0);
    {
        std::vector<std::jthread> probes;
        for (size_t k = 0; k < ports.size(); ++k) {
            probes.emplace_back([&serial, &ports, &announced, trace, k] {
                CSerialPort port(serial);
                port.SetPortOverride({ports[k]});
                port.SetTrace(trace);
                const bool found = port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud,
                                                   kDiscoveryAttempts) == PORT_OK;
                announced[k] = found ? 1 : 0;
            });
        }
    }
    std::vector<std::string> found;
    for (size_t k = 0; k < ports.size(); ++k) {
        if (announced[k] != 0) {
            found.push_back(ports[k]);
        }
    }
    return found;
}

}  // namespace vantel::cli
