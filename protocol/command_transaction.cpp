#include "protocol/command_transaction.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "protocol/greeting.h"

namespace vantel {
namespace {

constexpr uint8_t kSpace = 0x20;

// The command's step name for the trace: a literal, as the port keeps the step after the query.
std::string_view CommandStepName(const Word& command) {
    static constexpr std::array<std::pair<Word, std::string_view>, 5> kNames = {{
        {kCommandSwv, "SWV"},
        {kCommandVdf, "VDF"},
        {kCommandVsf, "VSF"},
        {kCommandVbd, "VBD"},
        {kCommandVvr, "VVR"},
    }};
    for (const auto& [word, name] : kNames) {
        if (word == command) {
            return name;
        }
    }
    return "command";
}

// The steps up to the outcome; the caller closes the port.
QueryOutcome Exchange(CSerialPort& port, const QueryRequest& request,
                      std::array<uint8_t, kMaxQueryDataLength>& data) {
    const GreetingOutcome greeting =
        Greet(port, {.discoveryAttempts = request.discoveryAttempts,
                     .goOnAfterFailedDiscovery = request.goOnAfterFailedDiscovery,
                     .echoDeadlineMs = request.deadlines.greeting});
    if (greeting == GreetingOutcome::NoDevice) {
        return QueryOutcome::NoDevice;
    }
    if (greeting == GreetingOutcome::NoEcho) {
        return QueryOutcome::NoSync;
    }

    // A read that returns fewer bytes overwrites only the first positions, so a partial word
    // never matches.
    Word received{};
    received.fill(kSpace);
    port.SetTraceStep({.name = CommandStepName(request.command)});
    WriteWord(port, request.command);
    if (!port.ReadBytesWithin(request.deadlines.answer, received.data(), 3)) {
        return QueryOutcome::NoAnswer;
    }
    if (received != kWordDat) {
        port.WriteByte(kNak);
        return QueryOutcome::WrongAnswer;
    }
    port.WriteByte(kAck);

    const int length = std::min(request.dataLength, kMaxQueryDataLength);
    if (!port.ReadBytesWithin(request.deadlines.data, data.data(), length)) {
        return QueryOutcome::NoData;
    }
    port.WriteBytes(data.data(), length);

    received[0] = kSpace;
    if (!port.ReadByteWithin(request.deadlines.dataAck, received[0]) || received[0] != kAck) {
        return QueryOutcome::NoDataAck;
    }

    received.fill(kSpace);
    port.SetTraceStep({.name = "END"});
    WriteWord(port, kWordEnd);
    if (!port.ReadByteWithin(request.deadlines.endAck, received[0]) || received[0] != kAck) {
        return QueryOutcome::NoEndAck;
    }
    return QueryOutcome::Answered;
}

}  // namespace

QueryResult RunQuery(CSerialPort& port, const QueryRequest& request) {
    QueryResult result;
    result.outcome = Exchange(port, request, result.data);
    if (result.outcome != QueryOutcome::Answered || !request.keepPortOpen) {
        port.ClosePort();
    }
    return result;
}

}  // namespace vantel
