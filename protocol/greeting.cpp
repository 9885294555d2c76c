#include "protocol/greeting.h"

#include "protocol/wire.h"

namespace vantel {

GreetingResult Greet(CSerialPort& port, const GreetingRequest& request) {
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
            return {GreetingOutcome::NoDevice, DeviceReply::Nothing};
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
    const bool came = port.ReadBytesWithin(request.echoDeadlineMs, received.data(),
                                           static_cast<int>(received.size()));
    if (!came || received != kWordSyn) {
        return {GreetingOutcome::NoEcho, ReplyOf(came, received[0])};
    }
    passed(GreetingPoint::Echoed);
    port.DiscardReceived();
    return {GreetingOutcome::Greeted, DeviceReply::Nothing};
}

}  // namespace vantel
