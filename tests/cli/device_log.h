#pragma once

#include <string>

#include "sim/sim_device.h"

namespace vantel::testing {

// What a simulated device made of the exchanges, for a failure message: late answers and a
// device out of step look the same in the host's trace, but not here.
inline std::string DeviceLog(const sim::SimDevice& device) {
    std::string text = "device " + device.PortPath() + ":\n";
    for (const std::string& line : device.Received().log) {
        text += "  " + line + "\n";
    }
    return text;
}

}  // namespace vantel::testing
