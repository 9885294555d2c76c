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

// A purge clears what came in, never what a write has handed over: the echo's ACK that a
// download writes just before its purge must reach the device. Wine's COM port is a
// pseudo-terminal, which holds written bytes in its buffers until they move on to the device's
// side; here they cannot, deterministically: the device pauses 120 ms inside its first greeting's
// echo, reading nothing, and the written bytes are more than that side's 4 KiB can take.
TEST_F(ComPortTest, APurgeLeavesWhatAWriteHandedOverOnItsWay) {
    ASSERT_TRUE(DeviceBench::Plug("COM12", "--fault Greeting:Split:1"));
    CSerialPort port;
    ASSERT_EQ(port.OpenPort("COM12", kTransferBaud), PORT_OK);
    const std::array<uint8_t, 3> syn = {'S', 'Y', 'N'};
    ASSERT_EQ(port.WriteBytes(syn.data(), 3), 3);
    uint8_t first = 0;
    ASSERT_TRUE(port.ReadByteWithin(1000, first));
    // Stray bytes, which the device skips, then its greeting again.
    std::vector<uint8_t> bytes(6000, 'Z');
    bytes.insert(bytes.end(), syn.begin(), syn.end());
    const int size = static_cast<int>(bytes.size());
    ASSERT_EQ(port.WriteBytes(bytes.data(), size), size);
    port.DiscardReceived();
    // The first echo's rest (unless the purge came late and took it), then the second echo.
    std::string echoes;
    uint8_t byte = 0;
    while (echoes.size() < 5 && port.ReadByteWithin(1000, byte)) {
        echoes += static_cast<char>(byte);
    }
    EXPECT_TRUE(echoes == "YNSYN" || echoes == "SYN") << echoes;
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
