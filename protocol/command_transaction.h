#pragma once

#include <array>
#include <cstdint>

#include "protocol/wire.h"
#include "serial/serial_port.h"

namespace vantel {

// How a command transaction ended.
enum class QueryOutcome {
    Answered,     // every step succeeded and "END" was acknowledged
    NoDevice,     // discovery found no device
    NoSync,       // the greeting was not echoed within its deadline
    NoAnswer,     // nothing came back to the command
    WrongAnswer,  // three bytes came back but not "DAT"; NAK was sent
    NoData,       // "DAT" came but no data followed
    NoDataAck,    // the data came and was echoed, but no ACK followed (data valid)
    NoEndAck,     // "END" was not acknowledged (data valid)
};

// Waits of one transaction, in milliseconds; each may overrun by one read time-out.
struct QueryDeadlines {
    uint32_t greeting = 100;
    uint32_t answer = 100;
    uint32_t data = 100;
    uint32_t dataAck = 100;
    uint32_t endAck = 100;
};

inline constexpr int kMaxQueryDataLength = 4;

struct QueryRequest {
    Word command{};
    int dataLength = 2;  // 2 or 4 bytes of data follow "DAT"; more than 4 are not read
    QueryDeadlines deadlines;
    int discoveryAttempts = 1;
    // Go on with the port discovery last found when this discovery fails.
    bool goOnAfterFailedDiscovery = false;
    // Leave the port open after Answered, for an exchange that follows at once.
    bool keepPortOpen = false;
};

struct QueryResult {
    QueryOutcome outcome = QueryOutcome::NoDevice;
    // The data as received: valid for Answered, NoDataAck and NoEndAck. Bytes that did not come
    // stay zero.
    std::array<uint8_t, kMaxQueryDataLength> data{};
    // Short of Answered: what came at the wait where it ended (Nothing for NoDevice).
    DeviceReply reply = DeviceReply::Nothing;
};

// One command transaction on the port: discovery, open at the transfer speed, "SYN", the
// command, "DAT", the data and its echo, "END". Blocks the calling thread for the whole exchange
// (without a device, one discovery; with a silent device, the sum of the deadlines passed). The
// port is closed at the end, except after Answered with keepPortOpen. Sends NAK only for a wrong
// answer word.
QueryResult RunQuery(CSerialPort& port, const QueryRequest& request);

}  // namespace vantel
