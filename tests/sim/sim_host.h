#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "serial/serial_port.h"
#include "testkit/bytes.h"

namespace vantel::sim::testing {

using ::vantel::testing::B;
using ::vantel::testing::Bytes;

inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kNak = 0x15;
// Generous: the device answers within a millisecond, but CI runs under sanitizers.
inline constexpr uint32_t kAnswerWaitMs = 1000;

// Polls the condition until it holds or the wait is over; whether it held. For what the device
// records on its own thread after the host has moved on.
template <typename Condition>
bool Eventually(Condition condition, uint32_t waitMs = kAnswerWaitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A plain host on the real serial port code, speaking to the device byte by byte.
class SimHost {
  public:
    explicit SimHost(const std::string& path) { port.SetPortOverride({path}); }

    // Discovery, then the port opened at the transfer speed; false when the device is not found.
    bool Connect(int attempts = 1) {
        if (port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud, attempts) != PORT_OK) {
            return false;
        }
        return port.OpenPort(port.m_portName, kTransferBaud) == PORT_OK;
    }

    void Send(const Bytes& bytes) { port.WriteBytes(bytes.data(), static_cast<int>(bytes.size())); }

    // Reads until count bytes have come or the wait is over; what came.
    Bytes Receive(size_t count, uint32_t waitMs = kAnswerWaitMs) {
        Bytes got;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (port.IsOpen() && got.size() < count && std::chrono::steady_clock::now() < until) {
            Bytes chunk(count - got.size());
            chunk.resize(port.m_hComm->Read(chunk).got);
            got.insert(got.end(), chunk.begin(), chunk.end());
        }
        return got;
    }

    // Sends the message and returns the answer of the given size.
    Bytes Ask(const Bytes& message, size_t answerBytes, uint32_t waitMs = kAnswerWaitMs) {
        Send(message);
        return Receive(answerBytes, waitMs);
    }

    CSerialPort port;
};

}  // namespace vantel::sim::testing
