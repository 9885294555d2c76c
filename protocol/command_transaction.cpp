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

// The steps up to the outcome, with the data and what came at the wait where it ended; the
// caller closes the port.
QueryResult Exchange(CSerialPort& port, const QueryRequest& request) {
    QueryResult result;
    const GreetingResult greeting =
        Greet(port, {.discoveryAttempts = request.discoveryAttempts,
                     .goOnAfterFailedDiscovery = request.goOnAfterFailedDiscovery,
                     .echoDeadlineMs = request.deadlines.greeting});
    const auto endWith = [&result](QueryOutcome outcome, DeviceReply reply) {
        result.outcome = outcome;
        result.reply = reply;
        return result;
    };
    if (greeting.outcome == GreetingOutcome::NoDevice) {
        return endWith(QueryOutcome::NoDevice, DeviceReply::Nothing);
    }
    if (greeting.outcome == GreetingOutcome::NoEcho) {
        return endWith(QueryOutcome::NoSync, greeting.reply);
    }

    // A read that returns fewer bytes overwrites only the first positions, so a partial word
    // never matches.
    Word received{};
    received.fill(kSpace);
    port.SetTraceStep({.name = CommandStepName(request.command)});
    WriteWord(port, request.command);
    if (!port.ReadBytesWithin(request.deadlines.answer, received.data(), 3)) {
        return endWith(QueryOutcome::NoAnswer, DeviceReply::Nothing);
    }
    if (received != kWordDat) {
        port.WriteByte(kNak);
        return endWith(QueryOutcome::WrongAnswer, ReplyOf(true, received[0]));
    }
    port.WriteByte(kAck);

    const int length = std::min(request.dataLength, kMaxQueryDataLength);
    if (!port.ReadBytesWithin(request.deadlines.data, result.data.data(), length)) {
        return endWith(QueryOutcome::NoData, DeviceReply::Nothing);
    }
    port.WriteBytes(result.data.data(), length);

    received[0] = kSpace;
    bool came = port.ReadByteWithin(request.deadlines.dataAck, received[0]);
    if (!came || received[0] != kAck) {
        return endWith(QueryOutcome::NoDataAck, ReplyOf(came, received[0]));
    }

    received.fill(kSpace);
    port.SetTraceStep({.name = "END"});
    WriteWord(port, kWordEnd);
    came = port.ReadByteWithin(request.deadlines.endAck, received[0]);
    if (!came || received[0] != kAck) {
        return endWith(QueryOutcome::NoEndAck, ReplyOf(came, received[0]));
    }
    return endWith(QueryOutcome::Answered, DeviceReply::Nothing);
}

}  // namespace

QueryResult RunQuery(CSerialPort& port, const QueryRequest& request) {
    const QueryResult result = Exchange(port, request);
    if (result.outcome != QueryOutcome::Answered || !request.keepPortOpen) {
        port.ClosePort();
    }
    return result;
}

}  // namespace vantel
