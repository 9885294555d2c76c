#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_device.h"
#include "tests/sim/sim_host.h"

namespace vantel::sim {
namespace {

using testing::B;
using testing::Bytes;
using testing::kAck;
using testing::kNak;
using testing::SimHost;

// Long enough for any answer; a silent step costs this much.
constexpr uint32_t kSilenceWaitMs = 300;
constexpr uint8_t kNoise = 0x3F;

std::unique_ptr<SimDevice> StartWithFault(const Fault& fault) {
    DeviceConfig config;
    config.modelCode = 3;
    config.uiVersion = 5;
    config.faults = {fault};
    auto device = SimDevice::Start(config);
    if (!device) {
        ADD_FAILURE() << "no pseudo-terminal";
    }
    return device;
}

struct QueryFaultCase {
    const char* name;
    Fault fault;
    size_t step;  // index into the transaction below where the fault shows
    Bytes answer;
};

// The host's side of a "SWV" transaction against a device whose word is 0x0C05.
struct HostStep {
    Bytes message;
    Bytes answer;
};
const std::vector<HostStep> kTransaction = {{B("SYN"), B("SYN")},
                                            {B("SWV"), B("DAT")},
                                            {{kAck}, {0x05, 0x0C}},
                                            {{0x05, 0x0C}, {kAck}},
                                            {B("END"), {kAck}}};

class QueryFault : public ::testing::TestWithParam<QueryFaultCase> {};

TEST_P(QueryFault, ShowsAtItsStep) {
    const QueryFaultCase& c = GetParam();
    auto device = StartWithFault(c.fault);
    ASSERT_TRUE(device);
    SimHost host(device->PortPath());
    ASSERT_TRUE(host.Connect());
    for (size_t i = 0; i < c.step; ++i) {
        ASSERT_EQ(host.Ask(kTransaction[i].message, kTransaction[i].answer.size()),
                  kTransaction[i].answer)
            << "step " << i;
    }
    const size_t want = std::max<size_t>(c.answer.size(), 1);
    EXPECT_EQ(host.Ask(kTransaction[c.step].message, want, kSilenceWaitMs), c.answer);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, QueryFault,
    ::testing::Values(
        QueryFaultCase{"SilentGreeting", {Step::Greeting, Action::Silence}, 0, {}},
        QueryFaultCase{"LowerCaseGreeting", {Step::Greeting, Action::LowerCase}, 0, B("syn")},
        QueryFaultCase{"WrongAnswerWord", {Step::AnswerWord, Action::WrongWord}, 1, B("DAU")},
        QueryFaultCase{"NakForAnswerWord", {Step::AnswerWord, Action::Nak}, 1, {kNak}},
        QueryFaultCase{"NoiseBeforeAnswerWord",
                       {Step::AnswerWord, Action::NoiseFirst},
                       1,
                       {kNoise, kNoise, 'D', 'A', 'T'}},
        QueryFaultCase{
            "OnlyInItsExchange", {Step::AnswerWord, Action::Silence, 1, 0, "VBD"}, 1, B("DAT")},
        QueryFaultCase{"SkipsTheFirst", {Step::Greeting, Action::Silence, 1, 1}, 0, B("SYN")},
        QueryFaultCase{"WrongData", {Step::Data, Action::WrongWord}, 2, {0x05, 0x0D}},
        QueryFaultCase{"EchoRefused", {Step::DataAck, Action::Nak}, 3, {kNak}},
        QueryFaultCase{"SilentEnd", {Step::EndAck, Action::Silence}, 4, {}},
        QueryFaultCase{"EndRefused", {Step::EndAck, Action::Nak}, 4, {kNak}}),
    [](const ::testing::TestParamInfo<QueryFaultCase>& caseInfo) { return caseInfo.param.name; });

// A fault written out by FaultText, as a failing soak run prints it, reads back the same.
TEST(SimFault, FaultTextReadsBackAsTheSameFault) {
    for (const Step step : AllSteps()) {
        for (const Action action : AllActions()) {
            for (const Fault& fault :
                 {Fault(step, action, kAlways, 3), Fault(step, action, 2, 0, "VBD")}) {
                Fault read;
                ASSERT_TRUE(ParseFault(FaultText(fault), read)) << FaultText(fault);
                EXPECT_EQ(read.step, fault.step);
                EXPECT_EQ(read.action, fault.action);
                EXPECT_EQ(read.times, fault.times);
                EXPECT_EQ(read.skip, fault.skip);
                EXPECT_EQ(read.exchange, fault.exchange);
            }
        }
    }
    EXPECT_EQ(FaultText(Fault(Step::PacketAck, Action::Unplug, kAlways, 4)),
              "PacketAck:Unplug:always:4");
}

TEST(SimFault, SplitAnswerComesInTwoReads) {
    auto device = StartWithFault({Step::AnswerWord, Action::Split});
    ASSERT_TRUE(device);
    SimHost host(device->PortPath());
    ASSERT_TRUE(host.Connect());
    ASSERT_EQ(host.Ask(B("SYN"), 3), B("SYN"));

    // One read ends once the line has been quiet for its interval: the pause splits the word.
    host.Send(B("SWV"));
    EXPECT_EQ(host.Receive(3, 1), B("D"));
    EXPECT_EQ(host.Receive(2), B("AT"));
}

TEST(SimFault, CountedFaultsStrikeThenTheDeviceRecovers) {
    DeviceConfig config;
    config.faults = {{Step::CountEcho, Action::WrongWord, 1}, {Step::PacketAck, Action::Nak, 2, 1}};
    auto device = SimDevice::Start(config);
    ASSERT_TRUE(device);
    SimHost host(device->PortPath());
    ASSERT_TRUE(host.Connect());
    ASSERT_EQ(host.Ask(B("SYN"), 3), B("SYN"));
    ASSERT_EQ(host.Ask(B("DSW"), 3), B("M0A"));
    ASSERT_EQ(host.Ask({kAck}, 3), B("RDY"));

    const Bytes count = {0, 0, 2, 0};
    EXPECT_EQ(host.Ask(count, 4), (Bytes{0, 0, 2, 1}));
    host.Send({kNak});
    EXPECT_EQ(host.Ask(count, 4), count);
    EXPECT_EQ(host.Ask({kAck}, 1), Bytes{kAck});
    const Bytes packet(513, 0);  // zeros: checksum zero
    const std::vector<Bytes> expected = {{kAck}, {kNak}, {kNak}, {kAck}};
    EXPECT_EQ(host.Ask({0, 0}, 1), Bytes{kAck});
    EXPECT_EQ(host.Ask(packet, 1), expected[0]);
    EXPECT_EQ(host.Ask({1, 0}, 1), Bytes{kAck});
    for (size_t i = 1; i < expected.size(); ++i) {
        EXPECT_EQ(host.Ask(packet, 1), expected[i]) << "sending " << i;
    }
    // The device files a packet after acknowledging it; by its answer to "END" it has.
    EXPECT_EQ(host.Ask(B("END"), 1), Bytes{kAck});
    EXPECT_EQ(device->Received().dsp.rejectedPackets, 2);
    EXPECT_EQ(device->Received().dsp.data.size(), 1024u);
}

TEST(SimFault, AnnouncementFaults) {
    auto device = StartWithFault({Step::Announce, Action::Silence, kAlways});
    ASSERT_TRUE(device);
    SimHost host(device->PortPath());
    EXPECT_EQ(host.port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud, 1), PORT_UNAVAILABLE);

    // Two other bytes before each announcement: one try is not enough, three are.
    device->ClearFaults();
    device->AddFault({Step::Announce, Action::NoiseFirst, kAlways});
    EXPECT_EQ(host.port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud, 1), PORT_UNAVAILABLE);
    EXPECT_EQ(host.port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud, 3), PORT_OK);
}

TEST(SimFault, VanishesAtItsStepAndComesBackOnANewPort) {
    auto device = StartWithFault({Step::Greeting, Action::Unplug});
    ASSERT_TRUE(device);
    const std::string oldPath = device->PortPath();
    SimHost host(oldPath);
    ASSERT_TRUE(host.Connect());

    EXPECT_EQ(host.Ask(B("SYN"), 3, kSilenceWaitMs), Bytes{});
    host.port.ClosePort();
    EXPECT_TRUE(testing::Eventually([&] { return !std::filesystem::exists(oldPath); }));

    ASSERT_TRUE(device->Replug());
    SimHost again(device->PortPath());
    ASSERT_TRUE(again.Connect());
    EXPECT_EQ(again.Ask(B("SYN"), 3), B("SYN"));
}

// A host that has the port open sees it go as well as the path.
TEST(SimFault, UnplugFromOutsideRemovesThePort) {
    auto device = SimDevice::Start({});
    ASSERT_TRUE(device);
    const std::string path = device->PortPath();
    SimHost host(path);
    ASSERT_TRUE(host.Connect());
    device->Unplug();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(host.Ask(B("SYN"), 3), Bytes{});
}

// The system gives a closed pseudo-terminal's number to the next one: a program still probing
// an unplugged device's path must not reach (and disturb) the device that came after it.
TEST(SimFault, AnUnpluggedPathNeverReachesALaterDevice) {
    auto first = SimDevice::Start({});
    ASSERT_TRUE(first);
    const std::string path = first->PortPath();
    first->Unplug();
    auto later = SimDevice::Start({});
    ASSERT_TRUE(later);
    EXPECT_NE(later->PortPath(), path);

    CSerialPort port;
    EXPECT_NE(port.OpenPort(path, kDiscoveryBaud), PORT_OK);
}

}  // namespace
}  // namespace vantel::sim
