/*
 * Runs single queries against a scripted port under a virtual clock and checks the outcome, the
 * device's last reply, the data and every byte the host wrote. The table cases use a good
 * five-step exchange, cut short or altered at one step, or spell out their own script. Each case
 * builds a fresh clock, system and port, so nothing carries over between them. Separate tests
 * cover four data bytes and going on after a failed discovery, with and without a remembered port.
 */
#include "protocol/command_transaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/bytes.h"
#include "testkit/scripted_serial.h"
#include "testkit/virtual_clock.h"

namespace vantel {
namespace {

using testing::B;
using testing::Bytes;
using testing::ReplyChunk;
using testing::ScriptedPort;
using testing::ScriptedSerialSystem;
using testing::ScriptStep;
using testing::VirtualClock;
using testing::operator+;

const Bytes kData = {0x05, 0x0C};
// Discovery writes these before the greeting. The scripts have no step for them, yet they count
// among the bytes the host wrote.
const Bytes kWake = {0xFE, 0xFE, 0xFE};
const Bytes kAckByte = {kAck};
const Bytes kNakByte = {kNak};

// Makes a step whose reply comes in one piece; a case that needs a pause within the reply lists
// its chunks itself.
ScriptStep Step(Bytes expect, Bytes reply, uint32_t delayMs = 2) {
    return {std::move(expect), {ReplyChunk{delayMs, std::move(reply)}}};
}

// A device that answers "SWV" with kData, step by step; a case cuts or bends it.
std::vector<ScriptStep> Answering() {
    // The positions matter to the helpers below: 0 is the greeting, 1 the command, 2 the host's
    // ACK answered by the data, 3 the echo of the data and 4 the end.
    return {Step(B("SYN"), B("SYN")), Step(B("SWV"), B("DAT")), Step(kAckByte, kData),
            Step(kData, kAckByte), Step(B("END"), kAckByte)};
}

// Keeps the first steps and leaves the device silent after them: with 2, the greeting and the
// command are answered but the host's ACK brings no data. At most 5 makes sense, since a larger
// number would append empty steps.
std::vector<ScriptStep> Cut(size_t steps) {
    auto script = Answering();
    script.resize(steps);
    return script;
}

// Replaces one step and keeps the others. The index isn't checked, so it must be below 5.
std::vector<ScriptStep> Bent(size_t step, ScriptStep replacement) {
    auto script = Answering();
    script[step] = std::move(replacement);
    return script;
}

// Cases are filled by position, so one that sets keepPortOpen must also spell out announce before
// it.
struct QueryCase {
    const char* name;
    std::vector<ScriptStep> script;
    QueryOutcome outcome;
    DeviceReply reply;  // what came at the wait where it ended
    Bytes sent;         // every byte the host wrote, discovery's wake bytes included
    Bytes data;
    bool announce = true;
    bool keepPortOpen = false;
    bool portOpenAfter = false;
};

// These constants build on the ones above and must stay below them, since objects in one file are
// initialized in the order they are defined.
const Bytes kUpToCommand = kWake + B("SYN") + B("SWV");
// The host sends the data back to the device, so kData belongs to the bytes written: 3 + 3 + 3 + 1
// + 2 = 12 in all.
const Bytes kUpToEcho = kUpToCommand + kAckByte + kData;

// The outcome names the step that failed. Data stays zero when the query fails before any arrives,
// but is kept when only a later ACK is missing. A wrong answer to the command is met with a NAK,
// silence is not. Without an announcement nothing is written at all, not even the wake bytes.
const QueryCase kQueryCases[] = {
    {"Answered", Answering(), QueryOutcome::Answered, DeviceReply::Nothing, kUpToEcho + B("END"),
     kData},
    {"AnsweredKeepsThePortOpen", Answering(), QueryOutcome::Answered, DeviceReply::Nothing,
     kUpToEcho + B("END"), kData, true, true, true},
    {"NoDevice", Answering(), QueryOutcome::NoDevice, DeviceReply::Nothing, {}, {0, 0}, false},
    {"NoSync",
     Bent(0, Step(B("SYN"), B("SYM"))),
     QueryOutcome::NoSync,
     DeviceReply::Other,
     kWake + B("SYN"),
     {0, 0}},
    {"NoSyncFromAPartialEcho",
     Bent(0, Step(B("SYN"), B("SY"))),
     QueryOutcome::NoSync,
     DeviceReply::Other,
     kWake + B("SYN"),
     {0, 0}},
    {"NoAnswer", Cut(1), QueryOutcome::NoAnswer, DeviceReply::Nothing, kUpToCommand, {0, 0}},
    {"WrongAnswer",
     Bent(1, Step(B("SWV"), B("DAX"))),
     QueryOutcome::WrongAnswer,
     DeviceReply::Other,
     kUpToCommand + kNakByte,
     {0, 0}},
    {"LowerCaseAnswerIsWrong",
     Bent(1, Step(B("SWV"), B("dat"))),
     QueryOutcome::WrongAnswer,
     DeviceReply::Other,
     kUpToCommand + kNakByte,
     {0, 0}},
    // The second half comes after the read interval: the first read ends with "DA".
    {"SplitAnswerIsWrong",
     Bent(1, {B("SWV"), {ReplyChunk{2, B("DA")}, ReplyChunk{120, B("T")}}}),
     QueryOutcome::WrongAnswer,
     DeviceReply::Other,
     kUpToCommand + kNakByte,
     {0, 0}},
    {"NoData", Cut(2), QueryOutcome::NoData, DeviceReply::Nothing, kUpToCommand + kAckByte, {0, 0}},
    {"NoDataAck", Cut(3), QueryOutcome::NoDataAck, DeviceReply::Nothing, kUpToEcho, kData},
    {"NoSyncFromANak",
     Bent(0, Step(B("SYN"), kNakByte)),
     QueryOutcome::NoSync,
     DeviceReply::Nak,
     kWake + B("SYN"),
     {0, 0}},
    {"NakToTheCommandIsAWrongAnswer",
     Bent(1, Step(B("SWV"), kNakByte)),
     QueryOutcome::WrongAnswer,
     DeviceReply::Nak,
     kUpToCommand + kNakByte,
     {0, 0}},
    {"EndAnsweredByAnotherByte", Bent(4, Step(B("END"), B("X"))), QueryOutcome::NoEndAck,
     DeviceReply::Other, kUpToEcho + B("END"), kData},
    {"DataNakedIsNoDataAck", Bent(3, Step(kData, kNakByte)), QueryOutcome::NoDataAck,
     DeviceReply::Nak, kUpToEcho, kData},
    {"NoEndAck", Cut(4), QueryOutcome::NoEndAck, DeviceReply::Nothing, kUpToEcho + B("END"), kData},
    {"NoEndAckDoesNotKeepThePort", Cut(4), QueryOutcome::NoEndAck, DeviceReply::Nothing,
     kUpToEcho + B("END"), kData, true, true, false},
    // One of two data bytes: the echo carries it and a zero; the device accepts that here.
    {"HalfTheDataIsEchoedWithAZero",
     {Step(B("SYN"), B("SYN")), Step(B("SWV"), B("DAT")), Step(kAckByte, {0x05}),
      Step({0x05, 0x00}, kAckByte), Step(B("END"), kAckByte)},
     QueryOutcome::Answered,
     DeviceReply::Nothing,
     kUpToCommand + kAckByte + Bytes{0x05, 0x00} + B("END"),
     {0x05, 0}},
};

class RunQueryTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(RunQueryTest, SendsExactlyTheStepsUpToTheOutcome) {
    const QueryCase& c = GetParam();
    VirtualClock clock;
    ScriptedSerialSystem system{clock};
    ScriptedPort& device = system.AddPort("ttyACM0");
    if (c.announce) {
        device.announce = {kDeviceAnnounceByte};
    }
    device.script = c.script;
    CSerialPort port{system, clock};

    QueryRequest request;
    request.command = kCommandSwv;
    request.dataLength = 2;
    request.keepPortOpen = c.keepPortOpen;
    const QueryResult result = RunQuery(port, request);

    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.reply, c.reply);
    // Exact equality also catches surplus bytes, such as a retry or an END sent after a failure.
    EXPECT_EQ(device.written, c.sent);
    // The result has room for four bytes, and a request for two is checked on the first two only.
    EXPECT_EQ(Bytes(result.data.begin(), result.data.begin() + 2), c.data);
    EXPECT_EQ(port.IsOpen(), c.portOpenAfter);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, RunQueryTest, ::testing::ValuesIn(kQueryCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(RunQuery, FourDataBytes) {
    VirtualClock clock;
    ScriptedSerialSystem system{clock};
    ScriptedPort& device = system.AddPort("ttyACM0");
    device.announce = {kDeviceAnnounceByte};
    const Bytes date = {0x50, 0x0F, 0x33, 0x01};
    // The fourth step expects the whole array back, so an echo of only two bytes would not get its
    // ACK.
    device.script = {Step(B("SYN"), B("SYN")), Step(B("VBD"), B("DAT")), Step(kAckByte, date),
                     Step(date, kAckByte), Step(B("END"), kAckByte)};
    CSerialPort port{system, clock};

    QueryRequest request;
    request.command = kCommandVbd;
    request.dataLength = 4;
    const QueryResult result = RunQuery(port, request);

    EXPECT_EQ(result.outcome, QueryOutcome::Answered);
    EXPECT_EQ(Bytes(result.data.begin(), result.data.end()), date);
}

TEST(RunQuery, GoingOnAfterAFailedDiscoveryUsesTheRememberedPort) {
    VirtualClock clock;
    ScriptedSerialSystem system{clock};
    ScriptedPort& device = system.AddPort("ttyACM0");  // silent: no announcement, no echo
    CSerialPort port{system, clock};
    // Set by hand in place of an earlier successful discovery.
    port.m_portName = "ttyACM0";

    QueryRequest request;
    request.command = kCommandVvr;
    request.goOnAfterFailedDiscovery = true;
    const QueryResult result = RunQuery(port, request);

    // Going on moves the failure to the greeting, so the outcome is NoSync, not NoDevice. Only the
    // greeting is written, at the transfer speed and without wake bytes.
    EXPECT_EQ(result.outcome, QueryOutcome::NoSync);
    EXPECT_EQ(device.written, B("SYN"));
    EXPECT_EQ(device.baud, kTransferBaud);
    EXPECT_FALSE(port.IsOpen());
}

TEST(RunQuery, GoingOnWithNoPortEverFoundOpensNothing) {
    VirtualClock clock;
    ScriptedSerialSystem system{clock};
    CSerialPort port{system, clock};

    QueryRequest request;
    request.command = kCommandVvr;
    request.goOnAfterFailedDiscovery = true;
    // The same outcome as with a silent device, though here there is no port to open.
    EXPECT_EQ(RunQuery(port, request).outcome, QueryOutcome::NoSync);
    EXPECT_FALSE(port.IsOpen());
}

}  // namespace
}  // namespace vantel
