/*
 * Pins how CSerialPort::FindDevice searches for a device, with ports scripted in memory and a
 * virtual clock in place of real waiting. The tests list ports, may let one announce itself, run a
 * search and compare the result code, the order of opens and the time that passed. A search pauses
 * once, tries the remembered port name first and then goes through the list. Success writes the
 * wake bytes and closes the port, while a failed search can leave the last opened one open.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/serial_port.h"
#include "testkit/scripted_serial.h"
#include "testkit/virtual_clock.h"

namespace vantel {
namespace {

using testing::ScriptedPort;
using testing::ScriptedSerialSystem;
using testing::SerialCall;
using testing::VirtualClock;
using Kind = SerialCall::Kind;
using Bytes = std::vector<uint8_t>;
using Names = std::vector<std::string>;

const Bytes kWakeBytes = {0xFE, 0xFE, 0xFE};

class FindDeviceTest : public ::testing::Test {
  protected:
    // Adds ports named as given; the device announces itself on the one named deviceOn.
    void AddPorts(const Names& names, const std::string& deviceOn) {
        for (const std::string& name : names) {
            ScriptedPort& p = system.AddPort(name);
            if (name == deviceOn) {
                p.announce = {kDeviceAnnounceByte};
            }
        }
    }

    // The ports opened, in order (each successful OpenPort opens twice).
    Names Opened() const {
        Names names;
        for (const SerialCall& call : system.CallsOf(Kind::Open)) {
            names.push_back(call.port);
        }
        return names;
    }

    // Declaration order matters: the system is built on the clock and the port on both, and the
    // port, which closes itself when destroyed, must go first.
    VirtualClock clock;
    ScriptedSerialSystem system{clock};
    CSerialPort port{system, clock};
};

TEST_F(FindDeviceTest, RaisedStopProbesNoPort) {
    AddPorts({"ttyACM0", "ttyACM1"}, "ttyACM1");
    platform::StopRequest stop;
    port.SetStopRequest(&stop);
    stop.Raise();

    EXPECT_EQ(port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud, 1), PORT_UNAVAILABLE);

    EXPECT_TRUE(Opened().empty());
    EXPECT_TRUE(clock.Sleeps().empty());
    // The same object finds the device once the request is taken out, so a stopped search leaves
    // nothing behind that blocks the next one.
    port.SetStopRequest(nullptr);
    EXPECT_EQ(port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud, 1), PORT_OK);
}

TEST_F(FindDeviceTest, FirstDiscoveryProbesTheListInOrder) {
    AddPorts({"ttyACM0", "ttyACM1"}, "ttyACM1");

    EXPECT_EQ(port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud, 1), PORT_OK);

    EXPECT_EQ(port.m_portName, "ttyACM1");
    EXPECT_EQ(port.m_portList, (Names{"ttyACM0", "ttyACM1"}));
    EXPECT_EQ(Opened(), (Names{"ttyACM0", "ttyACM0", "ttyACM1", "ttyACM1"}));
    EXPECT_EQ(system.Port("ttyACM1").written, kWakeBytes);
    EXPECT_EQ(system.Port("ttyACM1").baud, static_cast<uint32_t>(kDiscoveryBaud));
    EXPECT_FALSE(port.IsOpen());
    // One pause serves the whole search, not one per port. The time spent waiting for a byte on
    // the silent ttyACM0 is no sleep and does not show here.
    EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{100}));
}

TEST_F(FindDeviceTest, RememberedPortAnswersWithoutProbingTheList) {
    AddPorts({"ttyACM0", "ttyACM1"}, "ttyACM1");
    port.m_portName = "ttyACM1";

    EXPECT_EQ(port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud, 1), PORT_OK);

    EXPECT_EQ(port.m_portName, "ttyACM1");
    // The list is refreshed even though the remembered port answered and no other was opened.
    EXPECT_EQ(port.m_portList, (Names{"ttyACM0", "ttyACM1"}));
    EXPECT_EQ(Opened(), (Names{"ttyACM1", "ttyACM1"}));
    // The pause, one open (two handles) and the wait for the first announcement.
    EXPECT_EQ(clock.Now(), 105u);
}

TEST_F(FindDeviceTest, DeviceMovedToAnotherPortIsRemembered) {
    AddPorts({"ttyACM0", "ttyUSB0"}, "ttyUSB0");
    port.m_portName = "ttyACM0";

    EXPECT_EQ(port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud, 1), PORT_OK);

    EXPECT_EQ(port.m_portName, "ttyUSB0");
    // The remembered ttyACM0 is tried first and then again as part of the list: three probes of
    // two opens each make six entries.
    EXPECT_EQ(Opened(), (Names{"ttyACM0", "ttyACM0", "ttyACM0", "ttyACM0", "ttyUSB0", "ttyUSB0"}));
}

TEST_F(FindDeviceTest, OverrideReplacesTheSystemList) {
    AddPorts({"ttyACM0", "ttyACM1"}, "ttyACM1");
    port.SetPortOverride({"ttyACM1"});

    EXPECT_EQ(port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud, 1), PORT_OK);
    EXPECT_EQ(Opened(), (Names{"ttyACM1", "ttyACM1"}));
}

struct OtherBytesCase {
    int attempts;
    int expected;
};

class OtherBytesFirstTest : public FindDeviceTest,
                            public ::testing::WithParamInterface<OtherBytesCase> {};

TEST_P(OtherBytesFirstTest, AnswerByteMustBeAmongTheTries) {
    ScriptedPort& device = system.AddPort("ttyACM0");
    // Each try takes one byte: the first gets 0x00, the second 0x55 and only the third the
    // announcement, so 1 or 2 attempts fail and 3 succeed.
    device.announce = {0x00, 0x55, kDeviceAnnounceByte};

    EXPECT_EQ(port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud, GetParam().attempts),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Attempts, OtherBytesFirstTest,
                         ::testing::Values(OtherBytesCase{1, PORT_UNAVAILABLE},
                                           OtherBytesCase{2, PORT_UNAVAILABLE},
                                           OtherBytesCase{3, PORT_OK}));

TEST_F(FindDeviceTest, NoPortsReturnsAtOnce) {
    // An empty list has its own result code and is noticed before the pause, so no time passes.
    EXPECT_EQ(port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud, 1), PORT_NONE_LISTED);
    EXPECT_TRUE(clock.Sleeps().empty());
    EXPECT_TRUE(system.Calls().empty());
}

TEST_F(FindDeviceTest, NoDeviceLeavesTheLastOpenedPortOpen) {
    AddPorts({"ttyACM0", "ttyACM1"}, "");
    system.Port("ttyACM0").failOpenNumber = 1;  // held by another program
    port.m_portName = "ttyACM7";                // gone since

    EXPECT_EQ(port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud, 1), PORT_UNAVAILABLE);

    // A failed search keeps the remembered name, even one that is no longer listed.
    EXPECT_EQ(port.m_portName, "ttyACM7");
    EXPECT_TRUE(port.IsOpen());
    EXPECT_TRUE(system.Port("ttyACM1").open);
    EXPECT_TRUE(system.Port("ttyACM1").written.empty());
    // The pause and one empty try of 60 ms on the one port that opened.
    EXPECT_EQ(clock.Now(), 160u);
}

}  // namespace
}  // namespace vantel
