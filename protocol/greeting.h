#pragma once

#include <cstdint>
#include <functional>

#include "protocol/wire.h"
#include "serial/serial_port.h"

namespace vantel {

// How the opening of an exchange with the device ended.
enum class GreetingOutcome {
    Greeted,   // the device echoed "SYN"; the port is open at the transfer speed and purged
    NoDevice,  // discovery found no device
    NoEcho,    // the echo was missing or wrong
};

struct GreetingResult {
    GreetingOutcome outcome = GreetingOutcome::NoDevice;
    DeviceReply reply = DeviceReply::Nothing;  // NoEcho: what came in the echo's place
};

// The points of the opening, in the order they are passed.
enum class GreetingPoint { Found, Opened, Sent, Echoed };

struct GreetingRequest {
    int discoveryAttempts = 1;
    // Go on with the port discovery last found when this discovery fails.
    bool goOnAfterFailedDiscovery = false;
    uint32_t echoDeadlineMs = 100;
    // Told of every point passed; may be empty.
    std::function<void(GreetingPoint)> passed = {};
};

// Discovery, the found port opened at the transfer speed, "SYN" and its echo within the deadline,
// then a purge: the opening that every query and upload starts with. Blocks for the discovery and
// the deadline. The port is left as it is on every outcome; the caller closes it.
GreetingResult Greet(CSerialPort& port, const GreetingRequest& request);

}  // namespace vantel
