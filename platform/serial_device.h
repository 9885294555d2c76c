#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vantel::platform {

// Time-outs of one open port, in the sense of the Windows COMMTIMEOUTS record.
struct CommTimeouts {
    uint32_t readIntervalTimeout = 0;
    uint32_t readTotalTimeoutMultiplier = 0;
    uint32_t readTotalTimeoutConstant = 0;
    uint32_t writeTotalTimeoutMultiplier = 0;
    uint32_t writeTotalTimeoutConstant = 0;
};

// What one read brought.
struct ReadResult {
    size_t got = 0;  // bytes placed at the start of out
    // The port failed instead of waiting (a device that vanished, a line that hung up); such a
    // read may return before its time-out.
    bool failed = false;
};

// One open serial port, held exclusively. Destroying the handle closes the port.
// The port is raw: no echo, no line editing, no byte translation.
class SerialHandle {
  public:
    virtual ~SerialHandle() = default;

    // Reads the driver's line state, sets the speed with 8 data bits, no parity and one stop bit,
    // and writes it back. Software flow control (XON/XOFF) is off, as is every byte translation:
    // the device's data holds 0x11 and 0x13. Hardware handshake and the DTR and RTS controls stay
    // as the driver reported them. Returns false when the driver refused.
    virtual bool SetLine(uint32_t baud) = 0;

    // The time-outs that later reads and writes keep.
    virtual void SetTimeouts(const CommTimeouts& timeouts) = 0;

    // Reads up to out.size() bytes. With interval I, multiplier M and constant C it returns when
    // all bytes have arrived, when more than I ms pass between two bytes, or after M * n + C ms at
    // the latest; it wakes as soon as bytes arrive. Returns the number of bytes read (0 on
    // time-out) and whether the port failed.
    virtual ReadResult Read(std::span<uint8_t> out) = 0;

    // Writes the bytes and returns once they have left the host (a synchronous write), or when
    // the write time-out (M * n + C ms) has passed, whatever the far end does. Bytes the driver
    // still holds then are discarded; received bytes are left alone. Returns the number of bytes
    // that left the host.
    virtual size_t Write(std::span<const uint8_t> bytes) = 0;

    // Discards the bytes that have arrived and not been read. The transmit side is left alone:
    // the bytes of a write that has returned are the device's, even while a driver still holds
    // them.
    virtual void DiscardReceived() = 0;
};

// Why a port could not be opened, in terms a user can act on.
enum class OpenFailure { None, NotFound, PermissionDenied, Busy, Other };

struct OpenError {
    OpenFailure failure = OpenFailure::None;
    std::string detail;  // the system's own words, for messages
};

// The operating system's serial ports.
class SerialSystem {
  public:
    virtual ~SerialSystem() = default;

    // Opens the named port for reading and writing, exclusively: a second open of the same port,
    // by this or another process, fails until this handle is destroyed. Returns null on failure
    // and, when why is given, says why.
    virtual std::unique_ptr<SerialHandle> Open(const std::string& portName,
                                               OpenError* why = nullptr) = 0;

    // The serial ports that real hardware or a USB device stands behind, in a stable order.
    virtual std::vector<std::string> ListPorts() = 0;
};

// The process-wide serial system of this platform.
SerialSystem& SystemSerial();

}  // namespace vantel::platform
