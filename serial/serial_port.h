#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/serial_device.h"
#include "platform/stop_request.h"
#include "serial/wire_trace.h"

namespace vantel {

// Result codes of the port operations (0 and 2 are not used).
inline constexpr int PORT_OK = 1;
inline constexpr int PORT_NO_DATA = 3;
inline constexpr int PORT_WRITE_FAILED = 4;
inline constexpr int PORT_UNAVAILABLE = 5;
inline constexpr int PORT_NONE_LISTED = 6;
inline constexpr int PORT_BAD_SPEED = 7;

// Bytes of device discovery.
inline constexpr uint8_t kDeviceAnnounceByte = 0xFD;
inline constexpr uint8_t kHostWakeByte = 0xFE;
inline constexpr int kDiscoveryBaud = 4800;
inline constexpr uint32_t kTransferBaud = 115200;

// The device's one-byte answers at the transfer speed.
inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kNak = 0x15;

// The one serial port of the system, used by one thread at a time (the callers' flags keep the
// threads apart; the class takes no lock). Nothing here throws or shows anything: every failure
// is a result code or false.
class CSerialPort {
  public:
    // The port works on the given system and clock; tests hand in scripted ones.
    explicit CSerialPort(platform::SerialSystem& system = platform::SystemSerial(),
                         platform::Clock& clock = platform::SystemClock());
    // Closes the port when it is still open.
    virtual ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens the named port at the speed with 8N1 and the fixed time-outs: PORT_OK, or
    // PORT_UNAVAILABLE when the port cannot be opened, or PORT_BAD_SPEED for speed 0 (the port is
    // then left open). Always closes first.
    int OpenPort(const std::string& portName, uint32_t speed);
    // Closes the port if it is open (purging its receive side first); idempotent.
    void ClosePort();
    bool IsOpen() const { return m_hComm != nullptr; }

    // One read of one byte: PORT_OK, PORT_NO_DATA, or PORT_UNAVAILABLE on a closed port.
    int ReadByte(uint8_t& out);
    // One read of up to count bytes into out: PORT_OK when at least one came (only those are
    // copied; the rest of out keeps its bytes), PORT_NO_DATA, or PORT_UNAVAILABLE.
    int ReadBytes(uint8_t* out, int count);
    // Repeat the reads until one succeeds or deadlineMs have passed on the tick counter; the
    // deadline is checked before each read, so a wait may overrun by one read time-out.
    bool ReadByteWithin(uint32_t deadlineMs, uint8_t& out);
    bool ReadBytesWithin(uint32_t deadlineMs, uint8_t* out, int count);

    // PORT_OK, PORT_WRITE_FAILED, or PORT_UNAVAILABLE on a closed port.
    int WriteByte(uint8_t value);
    // The number of bytes written when at least one was, PORT_WRITE_FAILED when none was,
    // PORT_UNAVAILABLE on a closed port.
    int WriteBytes(const uint8_t* buffer, int count);

    // The purge of the wire protocol: discards the bytes that have arrived and not been read (a
    // write that has returned is left to reach the device). Nothing on a closed port.
    void DiscardReceived();

    // Device discovery: PORT_OK with m_portName naming the device's port (closed again),
    // PORT_UNAVAILABLE when no listed port gave the answer byte (the last port opened stays open),
    // PORT_NONE_LISTED when there is no port to probe. Once the stop request is raised it probes
    // no further port and returns PORT_UNAVAILABLE.
    int FindDevice(uint8_t answerByte, int speed, int attempts);

    // Ports named by the user replace the system's list, in the user's order; empty restores it.
    void SetPortOverride(std::vector<std::string> ports);

    platform::Clock& Clock() { return clock_; }

    // Every read, write and read time-out from now on goes to the trace (not owned; it must
    // outlive the port's use); null turns the trace off.
    void SetTrace(WireTrace* trace) { trace_ = trace; }
    // The step that the following reads and writes belong to, for the trace.
    void SetTraceStep(const TraceStep& step) { traceStep_ = step; }

    // The request that the work on this port asks between its steps (null: none, the default,
    // and the work never stops early). It must outlive its use here.
    void SetStopRequest(const platform::StopRequest* request) { stopRequest_ = request; }
    bool StopRequested() const { return platform::StopRaised(stopRequest_); }

    std::unique_ptr<platform::SerialHandle> m_hComm;  // null while closed
    std::vector<std::string> m_portList;              // the ports the last discovery listed
    std::string m_portName;  // where the device last answered; empty until then
    platform::CommTimeouts m_timeouts;

  private:
    std::vector<std::string> ListPorts();
    // One read of the open handle, traced; the bytes read. A read that fails before its
    // time-out is over is made to last it.
    size_t ReadOnce(std::span<uint8_t> out);
    void TraceRead(std::span<const uint8_t> got, size_t asked, double startMs);
    void TraceWrite(std::span<const uint8_t> bytes, size_t asked, size_t written);

    platform::SerialSystem& system_;
    platform::Clock& clock_;
    std::vector<std::string> portOverride_;
    WireTrace* trace_ = nullptr;
    TraceStep traceStep_;
    std::string openName_;  // the name of the port last opened, for the trace
    const platform::StopRequest* stopRequest_ = nullptr;
};

}  // namespace vantel
