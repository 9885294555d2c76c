#include "serial/serial_port.h"

#include <algorithm>
#include <span>

namespace vantel {
namespace {

// The time-outs every open port keeps: a read of n bytes returns after 10 * n + 50 ms at the
// latest, or 50 ms after the latest byte; a write of n bytes is bounded by 10 * n + 50 ms.
constexpr platform::CommTimeouts kPortTimeouts{
    .readIntervalTimeout = 50,
    .readTotalTimeoutMultiplier = 10,
    .readTotalTimeoutConstant = 50,
    .writeTotalTimeoutMultiplier = 10,
    .writeTotalTimeoutConstant = 50,
};

// Repeats the read until it succeeds or the deadline has passed on the tick counter (unsigned
// differences, so the counter's wrap does no harm). The deadline is checked before each read.
template <typename ReadOnce>
bool ReadWithin(CSerialPort& port, uint32_t deadlineMs, ReadOnce readOnce) {
    platform::Clock& clock = port.Clock();
    const uint32_t start = clock.TickCount();
    for (uint32_t elapsed = 0; elapsed < deadlineMs; elapsed = clock.TickCount() - start) {
        if (!port.IsOpen()) {
            // Nothing can arrive on a closed port: wait out the deadline without burning a core.
            clock.Sleep(deadlineMs - elapsed);
            return false;
        }
        if (readOnce() == PORT_OK) {
            return true;
        }
    }
    return false;
}

}  // namespace

CSerialPort::CSerialPort(platform::SerialSystem& system, platform::Clock& clock)
    : system_(system), clock_(clock) {}

CSerialPort::~CSerialPort() {
    ClosePort();
}

int CSerialPort::OpenPort(const std::string& portName, uint32_t speed) {
    ClosePort();
    openName_ = portName;
    m_hComm = system_.Open(portName);
    if (speed == 0) {
        return PORT_BAD_SPEED;
    }
    if (!m_hComm) {
        return PORT_UNAVAILABLE;
    }
    m_hComm->SetLine(speed);
    // The port is opened a second time and the line state is not written again: the device is
    // used to a driver that keeps it across the reopen.
    ClosePort();
    m_hComm = system_.Open(portName);
    m_timeouts = kPortTimeouts;
    if (m_hComm) {
        m_hComm->SetTimeouts(m_timeouts);
        m_hComm->DiscardReceived();
    }
    // A failed reopen is not reported: the caller sees a missing answer at its next wait.
    return PORT_OK;
}

void CSerialPort::ClosePort() {
    if (!m_hComm) {
        return;
    }
    m_hComm->DiscardReceived();
    m_hComm.reset();
}

int CSerialPort::ReadByte(uint8_t& out) {
    if (!m_hComm) {
        return PORT_UNAVAILABLE;
    }
    uint8_t byte = 0;
    if (ReadOnce(std::span<uint8_t>(&byte, 1)) != 1) {
        return PORT_NO_DATA;
    }
    out = byte;
    return PORT_OK;
}

int CSerialPort::ReadBytes(uint8_t* out, int count) {
    if (!m_hComm) {
        return PORT_UNAVAILABLE;
    }
    if (out == nullptr || count <= 0) {
        return PORT_NO_DATA;
    }
    // The handle writes only the bytes it received, so the rest of out keeps what it held.
    return ReadOnce(std::span<uint8_t>(out, static_cast<size_t>(count))) == 0 ? PORT_NO_DATA
                                                                              : PORT_OK;
}

size_t CSerialPort::ReadOnce(std::span<uint8_t> out) {
    const uint32_t startTick = clock_.TickCount();
    const double startMs = trace_ != nullptr ? trace_->Elapsed() : 0;
    const platform::ReadResult result = m_hComm->Read(out);
    if (result.failed) {
        // Windows fails every read of a removed USB port at once; a deadline loop would spin a
        // core until its deadline. The rest of the read's time-out passes as on a silent line.
        const uint64_t timeoutMs = uint64_t{m_timeouts.readTotalTimeoutMultiplier} * out.size() +
                                   m_timeouts.readTotalTimeoutConstant;
        const uint32_t elapsedMs = clock_.TickCount() - startTick;
        if (elapsedMs < timeoutMs) {
            clock_.Sleep(static_cast<uint32_t>(timeoutMs - elapsedMs));
        }
    }
    if (trace_ != nullptr) {
        TraceRead(out.first(result.got), out.size(), startMs);
    }
    return result.got;
}

bool CSerialPort::ReadByteWithin(uint32_t deadlineMs, uint8_t& out) {
    return ReadWithin(*this, deadlineMs, [&] { return ReadByte(out); });
}

bool CSerialPort::ReadBytesWithin(uint32_t deadlineMs, uint8_t* out, int count) {
    return ReadWithin(*this, deadlineMs, [&] { return ReadBytes(out, count); });
}

int CSerialPort::WriteByte(uint8_t value) {
    if (!m_hComm) {
        return PORT_UNAVAILABLE;
    }
    const size_t written = m_hComm->Write(std::span<const uint8_t>(&value, 1));
    if (trace_ != nullptr) {
        TraceWrite(std::span(&value, 1), 1, written);
    }
    return written == 1 ? PORT_OK : PORT_WRITE_FAILED;
}

int CSerialPort::WriteBytes(const uint8_t* buffer, int count) {
    if (!m_hComm) {
        return PORT_UNAVAILABLE;
    }
    if (buffer == nullptr || count <= 0) {
        return PORT_WRITE_FAILED;
    }
    const size_t written =
        m_hComm->Write(std::span<const uint8_t>(buffer, static_cast<size_t>(count)));
    if (trace_ != nullptr) {
        TraceWrite(std::span(buffer, static_cast<size_t>(count)), static_cast<size_t>(count),
                   written);
    }
    return written == 0 ? PORT_WRITE_FAILED : static_cast<int>(written);
}

void CSerialPort::DiscardReceived() {
    if (m_hComm) {
        m_hComm->DiscardReceived();
    }
}

void CSerialPort::SetPortOverride(std::vector<std::string> ports) {
    portOverride_ = std::move(ports);
}

void CSerialPort::TraceRead(std::span<const uint8_t> got, size_t asked, double startMs) {
    trace_->Record(openName_,
                   {.hostToDevice = false,
                    .bytes = got,
                    .asked = asked,
                    .waitedMs = trace_->Elapsed() - startMs},
                   traceStep_);
}

void CSerialPort::TraceWrite(std::span<const uint8_t> bytes, size_t asked, size_t written) {
    trace_->Record(
        openName_,
        {.hostToDevice = true, .bytes = bytes.first(std::min(written, asked)), .asked = asked},
        traceStep_);
}

std::vector<std::string> CSerialPort::ListPorts() {
    return portOverride_.empty() ? system_.ListPorts() : portOverride_;
}

}  // namespace vantel
