#include "serial/serial_port.h"

namespace vantel {
namespace {

// The pause before probing, and how long each try waits for the device's announcement.
constexpr uint32_t kPauseBeforeProbingMs = 100;
constexpr uint32_t kAnnounceWaitMs = 50;
constexpr int kWakeByteCount = 3;

// Opens the port and makes the tries; true when the answer byte came. A port that does not
// answer is left open: the next open or close releases it.
bool Probe(CSerialPort& port, const std::string& name, uint8_t answerByte, int speed,
           int attempts) {
    if (port.OpenPort(name, static_cast<uint32_t>(speed)) != PORT_OK) {
        return false;
    }
    for (int attempt = 0; attempt < attempts; ++attempt) {
        uint8_t byte = 0;
        if (port.ReadByteWithin(kAnnounceWaitMs, byte) && byte == answerByte) {
            return true;
        }
    }
    return false;
}

}  // namespace

int CSerialPort::FindDevice(uint8_t answerByte, int speed, int attempts) {
    SetTraceStep({.name = "discovery"});
    m_portList = ListPorts();
    if (m_portList.empty()) {
        return PORT_NONE_LISTED;
    }
    // Each probe waits for the announcement: a stop is looked at before the pause and every
    // probe, so a search of many silent ports ends soon after it.
    if (StopRequested()) {
        return PORT_UNAVAILABLE;
    }
    clock_.Sleep(kPauseBeforeProbingMs);
    bool found = !m_portName.empty() && !StopRequested() &&
                 Probe(*this, m_portName, answerByte, speed, attempts);
    for (size_t k = 0; !found && !StopRequested() && k < m_portList.size(); ++k) {
        if (Probe(*this, m_portList[k], answerByte, speed, attempts)) {
            m_portName = m_portList[k];
            found = true;
        }
    }
    if (!found) {
        return PORT_UNAVAILABLE;
    }
    for (int i = 0; i < kWakeByteCount; ++i) {
        WriteByte(kHostWakeByte);
    }
    ClosePort();
    return PORT_OK;
}

}  // namespace vantel
