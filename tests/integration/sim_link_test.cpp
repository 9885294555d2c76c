// Discovery and the command transaction through the real port code, on pseudo-terminals, against
// the simulated device and its faults.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/pseudo_terminal.h"
#include "protocol/command_transaction.h"
#include "serial/serial_port.h"
#include "sim/sim_device.h"

namespace vantel {
namespace {

using sim::Action;
using sim::DeviceConfig;
using sim::Fault;
using sim::SimDevice;
using sim::Step;

// Returns null after recording the failure, because an ASSERT cannot be used in a function that
// returns a value. Callers must check the pointer before they use it.
std::unique_ptr<SimDevice> StartDevice(const DeviceConfig& config = {}) {
    auto device = SimDevice::Start(config);
    if (!device) {
        ADD_FAILURE() << "no pseudo-terminal";
    }
    return device;
}

// A port with nothing behind it that answers.
std::unique_ptr<platform::PseudoTerminal> SilentPort() {
    auto pty = platform::PseudoTerminal::Create();
    if (!pty) {
        ADD_FAILURE() << "no pseudo-terminal";
    }
    return pty;
}

// The fault strikes once unless told otherwise; sim::kAlways keeps it in force.
Fault At(Step step, Action action, int times = 1) {
    Fault fault;
    fault.step = step;
    fault.action = action;
    fault.times = times;
    return fault;
}

int Discover(CSerialPort& port, int attempts = 1) {
    return port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud, attempts);
}

TEST(SimDiscovery, FirstDiscoveryPassesOverPortsWithoutTheDevice) {
    auto silent = SilentPort();
    auto device = StartDevice();
    ASSERT_TRUE(silent && device);
    CSerialPort port;
    // Discovery must get past a path that does not exist and a port that stays silent before it
    // reaches the device in third place.
    port.SetPortOverride({"/dev/vantel-gone", silent->PortPath(), device->PortPath()});

    EXPECT_EQ(Discover(port), PORT_OK);
    EXPECT_EQ(port.m_portName, device->PortPath());
    // Success leaves the port closed and hands over its name, so whoever uses it next has to open
    // it.
    EXPECT_FALSE(port.IsOpen());
}

TEST(SimDiscovery, RememberedPortIsTriedBeforeTheList) {
    auto first = StartDevice();
    auto second = StartDevice();
    ASSERT_TRUE(first && second);
    CSerialPort port;
    port.SetPortOverride({first->PortPath(), second->PortPath()});
    // Both devices would answer, and the first leads the list. The second can win only if the
    // remembered name is tried before the list.
    port.m_portName = second->PortPath();

    EXPECT_EQ(Discover(port), PORT_OK);
    EXPECT_EQ(port.m_portName, second->PortPath());
}

TEST(SimDiscovery, DeviceMovedToAnotherPortIsRemembered) {
    auto old = StartDevice();
    auto moved = StartDevice();
    ASSERT_TRUE(old && moved);
    CSerialPort port;
    port.SetPortOverride({old->PortPath(), moved->PortPath()});
    port.m_portName = old->PortPath();
    // Unplugged after its path has been put both in the list and in the port name, so discovery
    // meets the dead port and must go on to the device that moved.
    old->Unplug();

    EXPECT_EQ(Discover(port), PORT_OK);
    EXPECT_EQ(port.m_portName, moved->PortPath());
}

TEST(SimDiscovery, NoDeviceLeavesTheLastPortOpenAndHeld) {
    auto silent = SilentPort();
    ASSERT_TRUE(silent);
    CSerialPort port;
    port.SetPortOverride({silent->PortPath()});

    // Failure differs from success in both results: the name is empty and the last port tried
    // stays open.
    EXPECT_EQ(Discover(port), PORT_UNAVAILABLE);
    EXPECT_TRUE(port.m_portName.empty());
    EXPECT_TRUE(port.IsOpen());
    CSerialPort other;
    // The first object is still alive and holds the port, so a second one cannot open it.
    EXPECT_EQ(other.OpenPort(silent->PortPath(), kTransferBaud), PORT_UNAVAILABLE);
}

struct NoiseCase {
    int attempts;
    int expected;
};

class SimNoiseFirst : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(SimNoiseFirst, AnswerByteMustComeWithinTheTries) {
    DeviceConfig config;
    // The noise comes with each announcement, so the number of attempts decides the result, not a
    // fault that wears off. One attempt is too few and three are enough.
    config.faults = {At(Step::Announce, Action::NoiseFirst, sim::kAlways)};
    auto device = StartDevice(config);
    ASSERT_TRUE(device);
    CSerialPort port;
    port.SetPortOverride({device->PortPath()});

    EXPECT_EQ(Discover(port, GetParam().attempts), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Attempts, SimNoiseFirst,
                         ::testing::Values(NoiseCase{1, PORT_UNAVAILABLE}, NoiseCase{3, PORT_OK}));

struct OutcomeCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::vector<Fault> faults;
    QueryOutcome outcome;
    // Tells whether the data must have arrived. It is true for a fault at one of the two
    // acknowledgements too, because these follow the data.
    bool dataValid;
};

// The cases follow the order of the exchange: announcement, greeting, answer word, data, data
// acknowledgement, end acknowledgement. Silence and a refusal at an acknowledgement give the same
// outcome. An answer that arrives in two parts counts as wrong, and a device unplugged at the
// answer looks like one that gave none.
const std::vector<OutcomeCase> kOutcomes = {
    {"Answered", {}, QueryOutcome::Answered, true},
    {"NoDevice",
     {At(Step::Announce, Action::Silence, sim::kAlways)},
     QueryOutcome::NoDevice,
     false},
    {"NoSync", {At(Step::Greeting, Action::Silence)}, QueryOutcome::NoSync, false},
    {"NoSyncOnAWrongEcho", {At(Step::Greeting, Action::WrongWord)}, QueryOutcome::NoSync, false},
    {"NoAnswer", {At(Step::AnswerWord, Action::Silence)}, QueryOutcome::NoAnswer, false},
    {"WrongAnswer", {At(Step::AnswerWord, Action::WrongWord)}, QueryOutcome::WrongAnswer, false},
    {"LowerCaseAnswer",
     {At(Step::AnswerWord, Action::LowerCase)},
     QueryOutcome::WrongAnswer,
     false},
    {"SplitAnswer", {At(Step::AnswerWord, Action::Split)}, QueryOutcome::WrongAnswer, false},
    {"NoData", {At(Step::Data, Action::Silence)}, QueryOutcome::NoData, false},
    {"NoDataAck", {At(Step::DataAck, Action::Silence)}, QueryOutcome::NoDataAck, true},
    {"DataNaked", {At(Step::DataAck, Action::Nak)}, QueryOutcome::NoDataAck, true},
    {"NoEndAck", {At(Step::EndAck, Action::Silence)}, QueryOutcome::NoEndAck, true},
    {"EndNaked", {At(Step::EndAck, Action::Nak)}, QueryOutcome::NoEndAck, true},
    {"UnpluggedAtTheAnswer", {At(Step::AnswerWord, Action::Unplug)}, QueryOutcome::NoAnswer, false},
};

class SimQueryOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(SimQueryOutcome, FromTheDevicesFault) {
    const OutcomeCase& c = GetParam();
    DeviceConfig config;
    config.modelCode = 7;
    config.uiVersion = 12;
    config.faults = c.faults;
    auto device = StartDevice(config);
    ASSERT_TRUE(device);
    CSerialPort port;
    port.SetPortOverride({device->PortPath()});

    QueryRequest request;
    request.command = kCommandSwv;
    // Two bytes hold the one version word that is checked below.
    request.dataLength = 2;
    const QueryResult result = RunQuery(port, request);

    EXPECT_EQ(result.outcome, c.outcome);
    // The request does not ask to keep the port open, so it must be closed after failures as well
    // as after success.
    EXPECT_FALSE(port.IsOpen());
    if (c.dataValid) {
        // The UI version word: version 12, model 7 in bits 10..15.
        EXPECT_EQ(result.data[0], 12);
        // The whole word is 0x1C0C, sent low byte first. The model starts at bit 10, which is bit
        // 2 of the high byte, hence 7 << 2 = 28.
        EXPECT_EQ(result.data[1], 7 << 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, SimQueryOutcome, ::testing::ValuesIn(kOutcomes),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(SimQuery, PortStaysOpenForTheNextExchangeWhenAsked) {
    auto device = StartDevice();
    ASSERT_TRUE(device);
    CSerialPort port;
    port.SetPortOverride({device->PortPath()});

    QueryRequest request;
    request.command = kCommandVvr;
    // The port must stay open after the first query, so the second one runs on a port that is
    // already open. Clearing the flag makes that second query close it again.
    request.keepPortOpen = true;
    EXPECT_EQ(RunQuery(port, request).outcome, QueryOutcome::Answered);
    EXPECT_TRUE(port.IsOpen());
    request.keepPortOpen = false;
    EXPECT_EQ(RunQuery(port, request).outcome, QueryOutcome::Answered);
    EXPECT_FALSE(port.IsOpen());
}

}  // namespace
}  // namespace vantel
