#include "sim/sim_device.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>

#include "platform/serial_device.h"

#include "tests/sim/sim_host.h"

namespace vantel::sim {
namespace {

using testing::B;
using testing::Bytes;
using testing::Eventually;
using testing::kAck;
using testing::kNak;
using testing::SimHost;

std::unique_ptr<SimDevice> StartDevice(const DeviceConfig& config = {}) {
    auto device = SimDevice::Start(config);
    if (!device) {
        ADD_FAILURE() << "no pseudo-terminal";
    }
    return device;
}

// Announcements already on their way may still come, for as long as a slow (sanitized) device
// takes to read what the host sent; within a second it must have fallen quiet.
void ExpectQuietWithinASecond(SimHost& host) {
    const auto drainUntil = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < drainUntil && !host.Receive(1, 100).empty()) {
    }
    EXPECT_EQ(host.Receive(1, 100), Bytes{});
}

TEST(SimDiscovery, AnnouncesUntilWokenAndAgainAtTheNextDiscovery) {
    auto device = StartDevice();
    ASSERT_TRUE(device);
    SimHost host(device->PortPath());

    ASSERT_EQ(host.port.OpenPort(device->PortPath(), kDiscoveryBaud), PORT_OK);
    EXPECT_EQ(host.Receive(1), Bytes{kDeviceAnnounceByte});
    host.Send({kHostWakeByte, kHostWakeByte, kHostWakeByte});
    ExpectQuietWithinASecond(host);
    host.port.ClosePort();

    EXPECT_EQ(host.port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud, 1), PORT_OK);
    EXPECT_TRUE(Eventually([&] { return device->Received().discoveries == 2; }));
}

// Reads what comes within waitMs on a port handle the test opened itself.
Bytes ReadWithin(platform::SerialHandle& handle, uint32_t waitMs) {
    platform::CommTimeouts timeouts;
    timeouts.readTotalTimeoutConstant = waitMs;
    handle.SetTimeouts(timeouts);
    std::array<uint8_t, 16> bytes{};
    return Bytes(bytes.begin(), bytes.begin() + handle.Read(bytes).got);
}

// The pseudo-terminal passes the wake bytes in no time, where a real line takes milliseconds; an
// announcement sent after them could reach the host after it cleared its input for the greeting.
TEST(SimDiscovery, FallsQuietAtTheFirstWakeByte) {
    auto device = StartDevice();
    ASSERT_TRUE(device);
    SimHost host(device->PortPath());

    ASSERT_EQ(host.port.OpenPort(device->PortPath(), kDiscoveryBaud), PORT_OK);
    EXPECT_EQ(host.Receive(1), Bytes{kDeviceAnnounceByte});
    host.Send({kHostWakeByte});
    ExpectQuietWithinASecond(host);
}

// After a wake the host reopens for the transfer, and until it sets the transfer speed the line
// still has the discovery's: the device must not take that for a new discovery, however long the
// host takes.
TEST(SimDiscovery, StaysQuietWhileTheTransferOpenSetsItsSpeed) {
    auto device = StartDevice();
    ASSERT_TRUE(device);
    SimHost host(device->PortPath());
    ASSERT_EQ(host.port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud, 1), PORT_OK);
    // The device has heard the wake before the host opens again, as on a machine with a core
    // free for each.
    ASSERT_TRUE(Eventually([&] { return device->Received().discoveries == 1; }));

    auto transfer = platform::SystemSerial().Open(device->PortPath());
    ASSERT_NE(transfer, nullptr);
    EXPECT_EQ(ReadWithin(*transfer, 30), Bytes{}) << "announced to the transfer's open";
    ASSERT_TRUE(transfer->SetLine(kTransferBaud));
    transfer.reset();

    ASSERT_EQ(host.port.OpenPort(device->PortPath(), kTransferBaud), PORT_OK);
    EXPECT_EQ(host.Ask(B("SYN"), 3), B("SYN"));
}

// A host of its own making, not Vantel's two opens: one open, the speed set when it pleases.
struct LateSpeedCase {
    const char* name;
    bool afterAnExchange;  // a host has left the line at the transfer speed
    uint32_t openBaud;     // set right after the open; 0 keeps what the line had
    uint32_t delayMs;      // from the open to setting the discovery speed
};

class SimLateSpeed : public ::testing::TestWithParam<LateSpeedCase> {};

TEST_P(SimLateSpeed, AnnouncesOnceTheLineReachesTheDiscoverySpeed) {
    const LateSpeedCase& c = GetParam();
    auto device = StartDevice();
    ASSERT_TRUE(device);
    if (c.afterAnExchange) {
        SimHost vantel(device->PortPath());
        ASSERT_TRUE(vantel.Connect());
        EXPECT_EQ(vantel.Ask(B("SYN"), 3), B("SYN"));
    }
    auto handle = platform::SystemSerial().Open(device->PortPath());
    ASSERT_NE(handle, nullptr);
    if (c.openBaud != 0) {
        ASSERT_TRUE(handle->SetLine(c.openBaud));
    }
    platform::CommTimeouts timeouts;
    std::array<uint8_t, 1> byte{};
    if (c.delayMs != 0) {
        timeouts.readTotalTimeoutConstant = c.delayMs;
        handle->SetTimeouts(timeouts);
        EXPECT_EQ(handle->Read(byte).got, 0u) << "announced at another speed";
    }

    ASSERT_TRUE(handle->SetLine(kDiscoveryBaud));
    const auto set = std::chrono::steady_clock::now();
    timeouts.readTotalTimeoutConstant = testing::kAnswerWaitMs;
    handle->SetTimeouts(timeouts);
    ASSERT_EQ(handle->Read(byte).got, 1u);
    EXPECT_EQ(byte[0], kDeviceAnnounceByte);
    // The device promises 20 ms; a loaded or sanitized machine may take longer, so the figure is
    // recorded rather than held against a bound.
    RecordProperty("first_announcement_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - set)
                                        .count()));
    const std::array<uint8_t, 3> wake = {kHostWakeByte, kHostWakeByte, kHostWakeByte};
    EXPECT_EQ(handle->Write(wake), wake.size());
    const int discoveries = c.afterAnExchange ? 2 : 1;
    EXPECT_TRUE(Eventually([&] { return device->Received().discoveries == discoveries; }));
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, SimLateSpeed,
    ::testing::Values(LateSpeedCase{"FirstOpenSetsTheSpeedAtOnce", false, 0, 0},
                      LateSpeedCase{"FirstOpenSetsTheSpeedAfter20ms", false, 0, 20},
                      LateSpeedCase{"FirstOpenSetsTheSpeedAfter200ms", false, 0, 200},
                      LateSpeedCase{"OpenAt38400ThenSwitch", false, 38400, 20},
                      LateSpeedCase{"AfterAnExchangeSetsTheSpeedAtOnce", true, 0, 0},
                      LateSpeedCase{"AfterAnExchangeSetsTheSpeedAfter200ms", true, 0, 200}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct QueryCase {
    const char* command;
    DeviceConfig config;
    Bytes data;
};

class SimQuery : public ::testing::TestWithParam<QueryCase> {};

TEST_P(SimQuery, AnswersTheTransaction) {
    const QueryCase& c = GetParam();
    auto device = StartDevice(c.config);
    ASSERT_TRUE(device);
    SimHost host(device->PortPath());
    ASSERT_TRUE(host.Connect());

    EXPECT_EQ(host.Ask(B("SYN"), 3), B("SYN"));
    EXPECT_EQ(host.Ask(B(c.command), 3), B("DAT"));
    EXPECT_EQ(host.Ask({kAck}, c.data.size()), c.data);
    EXPECT_EQ(host.Ask(c.data, 1), Bytes{kAck});
    EXPECT_EQ(host.Ask(B("END"), 1), Bytes{kAck});

    EXPECT_EQ(device->Received().words, (std::vector<std::string>{"SYN", c.command, "END"}));
}

DeviceConfig Config(uint8_t model, uint16_t ui, uint16_t dsp, uint16_t gps, uint32_t database,
                    uint8_t sound) {
    DeviceConfig config;
    config.modelCode = model;
    config.uiVersion = ui;
    config.dspVersion = dsp;
    config.gpsVersion = gps;
    config.database = database;
    config.soundVersion = sound;
    return config;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SimQuery,
    ::testing::Values(
        // The model code sits above the ten bits of the version number.
        QueryCase{"SWV", Config(3, 5, 0, 0, 0, 0), {0x05, 0x0C}},
        QueryCase{"SWV", Config(63, 1023, 0, 0, 0, 0), {0xFF, 0xFF}},
        QueryCase{"VDF", Config(3, 1, 0x0123, 0, 0, 0), {0x23, 0x01}},
        QueryCase{"VSF", Config(3, 1, 0, 7, 0, 0), {0x07, 0x00}},
        QueryCase{"VBD", Config(3, 1, 0, 0, 20140312, 0), {0x18, 0x51, 0x33, 0x01}},
        QueryCase{"VBD", Config(4, 1, 0, 0, 1234, 0), {0xD2, 0x04, 0x00, 0x00}},
        QueryCase{"VVR", Config(3, 1, 0, 0, 0, 7), {0x07, 0x00}}));

TEST(SimQueryErrors, RefusedAnswerAndWrongEcho) {
    auto device = StartDevice(Config(3, 5, 0, 0, 0, 0));
    ASSERT_TRUE(device);
    SimHost host(device->PortPath());
    ASSERT_TRUE(host.Connect());

    EXPECT_EQ(host.Ask(B("SYN"), 3), B("SYN"));
    // A NAK after "DAT" sends the device back to waiting for a command.
    EXPECT_EQ(host.Ask(B("SWV"), 3), B("DAT"));
    EXPECT_EQ(host.Ask({kNak}, 1, 100), Bytes{});
    EXPECT_EQ(host.Ask(B("SWV"), 3), B("DAT"));
    EXPECT_EQ(host.Ask({kAck}, 2), (Bytes{0x05, 0x0C}));
    EXPECT_EQ(host.Ask({0x05, 0x0D}, 1), Bytes{kNak});
    EXPECT_EQ(host.Ask(B("END"), 1), Bytes{kAck});
}

}  // namespace
}  // namespace vantel::sim
