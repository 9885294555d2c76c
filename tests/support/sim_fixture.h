#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "serial/serial_port.h"
#include "sim/sim_device.h"

namespace vantel::testing {

// Starts a simulated device and makes the port's discovery probe it alone. Null, with the test
// failed, when the system has no pseudo-terminal. Tests that use it link vantel_sim and carry
// the "threads" label. The device stops when the pointer goes.
inline std::unique_ptr<sim::SimDevice> StartSimFor(CSerialPort& port,
                                                   sim::DeviceConfig config = {}) {
    auto device = sim::SimDevice::Start(std::move(config));
    if (!device) {
        ADD_FAILURE() << "no pseudo-terminal for the simulated device";
        return nullptr;
    }
    port.SetPortOverride({device->PortPath()});
    return device;
}

}  // namespace vantel::testing
