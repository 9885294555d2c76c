#include "protocol/greeting.h"

#include "protocol/wire.h"

namespace vantel {

GreetingOutcome Greet(CSerialPort& port, const GreetingRequest& request) {
    const auto passed = [&request](GreetingPoint point) {
        if (request.passed) {
            request.passed(point);
        }
    };
    if (port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud, request.discoveryAttempts) ==
        PORT_OK) {
        passed(GreetingPoint::Found);
    } else {
        if (!request.goOnAfterFailedDiscovery) {
            return GreetingOutcome::NoDevice;
        }
        port.ClosePort();
    }
    // A port that failed to open shows up as a missing echo below.
    port.OpenPort(port.m_portName, kTransferBaud);
    passed(GreetingPoint::Opened);

    port.SetTraceStep({.name = "greeting"});
    WriteWord(port, kWordSyn);
    passed(GreetingPoint::Sent);
    // A read that returns fewer bytes overwrites only the first positions, so a partial word
    // never matches.
    Word received{};
    if (!port.ReadBytesWithin(request.echoDeadlineMs, received.data(),
                              static_cast<int>(received.size())) ||
        received != kWordSyn) {
        return GreetingOutcome::NoEcho;
    }
    passed(GreetingPoint::Echoed);
    port.DiscardReceived();
    return GreetingOutcome::Greeted;
}

}  // namespace vantel
