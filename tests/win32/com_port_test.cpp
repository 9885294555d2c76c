// The serial layer over real COM ports under Wine, to the simulated device that the bench on the
// Linux side plugs in behind a COM name (device_bench.sh). Wine lists COM1 (its /dev/ttyS0)
// first, then the mapped COM5, COM6 and COM12.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "serial/serial_port.h"
#include "tests/win32/device_bench.h"

namespace vantel {
namespace {

using testing::DeviceBench;

class ComPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(DeviceBench::Available()) << "runs inside device_bench.sh";
    }
    void TearDown() override { DeviceBench::Unplug(); }
};

bool Lists(const std::vector<std::string>& ports, const std::string& name) {
    return std::find(ports.begin(), ports.end(), name) != ports.end();
}

TEST_F(ComPortTest, TheRegistryListsComOneFirstThenTheMappedPorts) {
    const std::vector<std::string> ports = platform::SystemSerial().ListPorts();
    ASSERT_FALSE(ports.empty());
    EXPECT_EQ(ports.front(), "COM1");
    for (const char* name : {"COM5", "COM6", "COM12"}) {
        EXPECT_TRUE(Lists(ports, name)) << name;
    }
}

TEST_F(ComPortTest, PortsThatCannotBeOpenedAreUnavailable) {
    CSerialPort port;
    // Wine opens a mapped name with nothing behind it and fails its first call instead, so only
    // a name that no driver knows is tried here.
    EXPECT_EQ(port.OpenPort("COM9", kTransferBaud), PORT_UNAVAILABLE);
    EXPECT_FALSE(port.IsOpen());
    platform::OpenError why;
    EXPECT_EQ(platform::SystemSerial().Open("COM9", &why), nullptr);
    EXPECT_EQ(why.failure, platform::OpenFailure::NotFound);
}

TEST_F(ComPortTest, ATwoDigitComNameOpensAndAReadKeepsTheTimeoutRule) {
    ASSERT_TRUE(DeviceBench::Plug("COM12"));
    CSerialPort port;
    ASSERT_EQ(port.OpenPort("COM12", kTransferBaud), PORT_OK);
    ASSERT_TRUE(port.IsOpen());
    // The device stays silent until greeted: a read of 8 bytes ends after 10 * 8 + 50 ms.
    uint8_t buffer[8] = {};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.ReadBytes(buffer, 8), PORT_NO_DATA);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(120));
    EXPECT_LT(elapsed, std::chrono::seconds(2));
}

// Every upload purges right after it wrote an ACK: a purge never takes back what was written.
TEST_F(ComPortTest, APurgeRightAfterAWriteLosesNoneOfItsBytes) {
    constexpr int kRounds = 1000;
    constexpr std::array<uint8_t, 3> kSyn = {'S', 'Y', 'N'};
    ASSERT_TRUE(DeviceBench::Plug("COM12"));
    CSerialPort port;
    ASSERT_EQ(port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud, 1), PORT_OK);
    ASSERT_EQ(port.OpenPort("COM12", kTransferBaud), PORT_OK);
    int unanswered = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (const uint8_t byte : kSyn) {
            port.WriteByte(byte);
        }
        // The transmit side only: the device's echo may already be in.
        port.Purge(platform::kPurgeTxAbort | platform::kPurgeTxClear);
        std::array<uint8_t, 3> echo{};
        const bool answered = port.ReadBytesWithin(100, echo.data(), 3);
        unanswered += answered && echo == kSyn ? 0 : 1;
    }
    EXPECT_EQ(unanswered, 0) << "of " << kRounds << " greetings";
}

struct FindCase {
    const char* com;
};

class FindDeviceOnCom : public ComPortTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindDeviceOnCom, FindsTheDeviceWhereverItIsListed) {
    const char* com = GetParam().com;
    ASSERT_TRUE(DeviceBench::Plug(com));
    CSerialPort port;
    ASSERT_EQ(port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud, 1), PORT_OK);
    EXPECT_EQ(port.m_portName, com);
    EXPECT_EQ(port.m_portList.front(), "COM1");
    EXPECT_FALSE(port.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Win32, FindDeviceOnCom,
                         ::testing::Values(FindCase{"COM5"}, FindCase{"COM12"}),
                         [](const auto& test) { return std::string(test.param.com); });

TEST_F(ComPortTest, DiscoveryFollowsTheDeviceToAnotherComName) {
    ASSERT_TRUE(DeviceBench::Plug("COM5"));
    CSerialPort port;
    ASSERT_EQ(port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud, 1), PORT_OK);
    ASSERT_EQ(port.m_portName, "COM5");
    ASSERT_TRUE(DeviceBench::Move("COM6"));
    ASSERT_EQ(port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud, 1), PORT_OK);
    EXPECT_EQ(port.m_portName, "COM6");
}

TEST_F(ComPortTest, WithoutADeviceDiscoveryKeepsTheRememberedName) {
    ASSERT_TRUE(DeviceBench::Plug("COM5"));
    CSerialPort port;
    ASSERT_EQ(port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud, 1), PORT_OK);
    ASSERT_TRUE(DeviceBench::Unplug());
    EXPECT_EQ(port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud, 1), PORT_UNAVAILABLE);
    EXPECT_EQ(port.m_portName, "COM5");
}

}  // namespace
}  // namespace vantel
