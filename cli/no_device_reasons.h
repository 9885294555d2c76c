#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/device_access.h"
#include "platform/port_holder.h"
#include "platform/serial_device.h"

namespace vantel::cli {

// A serial system that passes everything to another one and remembers how the last open of each
// port ended, so that a search that found no device can say why without opening anything again
// (a port opened twice could be taken from a device that just announced itself). Thread-safe.
class ProbeRecord final : public platform::SerialSystem {
  public:
    explicit ProbeRecord(platform::SerialSystem& inner) : inner_(inner) {}

    std::unique_ptr<platform::SerialHandle> Open(const std::string& portName,
                                                 platform::OpenError* why = nullptr) override;
    std::vector<std::string> ListPorts() override { return inner_.ListPorts(); }

    // The ports opened or tried: those of order first, in its order, then the others by name.
    struct Probe {
        std::string port;
        platform::OpenError error;  // how the last open ended; failure None when it opened
    };
    std::vector<Probe> Probes(const std::vector<std::string>& order) const;

  private:
    platform::SerialSystem& inner_;
    mutable std::mutex mutex_;
    std::map<std::string, platform::OpenError> lastOpen_;
};

// Why no device was found on a port that discovery tried, and what to do, in one line for a
// user: the port's advice when it could not be opened (access matters only for a refused
// permission, holder only for a busy port), otherwise that no device announced itself there.
std::string NoDeviceReason(const std::string& port, const platform::OpenError& error,
                           const platform::DeviceAccess& access,
                           const std::optional<platform::PortHolder>& holder);

// Writes "port: reason" for each probe, with what each failure needs looked up on this system
// now, or that there is no serial port at all when nothing was probed.
void WriteNoDeviceReasons(std::ostream& out, const std::vector<ProbeRecord::Probe>& probes);

}  // namespace vantel::cli
