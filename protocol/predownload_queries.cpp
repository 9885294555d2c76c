/*
 * Asks the device for its database and sound data versions, each through one RunQuery transaction,
 * and turns the result into text. Failures come back as marker texts in the same string. The two
 * queries differ in how they treat a failed discovery, a missing ACK and the port afterwards.
 */
#include "protocol/predownload_queries.h"

#include <cstdint>

#include "firmware/byte_order.h"
#include "firmware/version_display.h"
#include "protocol/command_transaction.h"

namespace vantel {
namespace {

constexpr int kDbDataBytes = 4;
constexpr int kSoundDataBytes = 2;
constexpr size_t kDateLength = 8;

}  // namespace

std::string ReadDbVersion(CQuillonState& state) {
    QueryRequest request;
    request.command = kCommandVbd;
    request.dataLength = kDbDataBytes;
    request.deadlines = {kDbQueryDeadlineMs, kDbQueryDeadlineMs, kDbQueryDeadlineMs,
                         kDbQueryDeadlineMs, kDbQueryDeadlineMs};
    request.discoveryAttempts = 1;
    const QueryResult result = RunQuery(state.m_port, request);
    if (result.outcome != QueryOutcome::Answered) {
        return std::string(kNoDbVersion);
    }
    const uint32_t value = LoadLittleEndian(result.data);
    // A value of 20240115 gives eight characters and is checked as a date, while 0xFFFFFFFF gives
    // "-1" and is returned as it is.
    std::string text = std::to_string(static_cast<int32_t>(value));
    // Eight characters are taken for a date; any other length is a numbered database's version.
    if (text.size() == kDateLength && !IsValidDate(text)) {
        return std::string(kNoDbVersion);
    }
    return text;
}

std::string ReadSoundVersion(CQuillonState& state) {
    QueryRequest request;
    request.command = kCommandVvr;
    request.dataLength = kSoundDataBytes;
    request.deadlines = {kSoundQueryDeadlineMs, kSoundQueryAnswerDeadlineMs, kSoundQueryDeadlineMs,
                         kSoundQueryDeadlineMs, kSoundQueryDeadlineMs};
    request.discoveryAttempts = 1;
    request.goOnAfterFailedDiscovery = true;
    // RunQuery honours this only for Answered: after NoDataAck or NoEndAck the version is still
    // returned below, but the port is closed.
    request.keepPortOpen = true;
    const QueryResult result = RunQuery(state.m_port, request);
    switch (result.outcome) {
        case QueryOutcome::WrongAnswer:
            return std::string(kSoundRefused);
        case QueryOutcome::NoDataAck:
        case QueryOutcome::NoEndAck:
        case QueryOutcome::Answered:
            // The data counts once it has arrived, whatever the device does with its echo.
            return std::to_string(result.data[0]);
        default:
            return std::string(kNoSoundVersion);
    }
}

}  // namespace vantel
