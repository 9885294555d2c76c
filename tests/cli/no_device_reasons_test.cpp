/*
 * Checks the sentences that tell a user why no device was found. NoDeviceReason words the cause
 * for one port from its open error, its access rights and its holder. ProbeRecord stands between
 * the port search and the serial system and keeps the outcome of the opens, and
 * WriteNoDeviceReasons turns those outcomes into one line per port. The tests cover the single
 * sentences, a whole discovery over scripted ports, and the record on its own.
 */
#include "cli/no_device_reasons.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/port_advice.h"
#include "serial/serial_port.h"
#include "testkit/scripted_serial.h"
#include "testkit/virtual_clock.h"

namespace vantel::cli {
namespace {

using platform::OpenFailure;
using platform::PortHolder;

// One cause and its full sentence. An empty error means that the port did open; access and holder
// stay empty where the sentence does not depend on them.
struct ReasonCase {
    const char* what;
    platform::OpenError error;
    platform::DeviceAccess access;
    std::optional<PortHolder> holder;
    std::string reason;
};

TEST(NoDeviceReason, SaysWhyForEachCause) {
    // A busy port has three wordings: name and process number, the number alone when the name is
    // empty, and a general one when no holder was read. The system's own message is quoted only
    // for a failure that has no wording of its own.
    const std::vector<ReasonCase> cases = {
        {"opened, silent",
         {},
         {},
         std::nullopt,
         "opened, but no device announced itself. Is it switched on, connected, and in update "
         "mode?"},
        {"named port missing",
         {OpenFailure::NotFound, "No such file or directory"},
         {},
         std::nullopt,
         "not found: /dev/ttyACM0 does not exist. Check the cable and the name; the device may "
         "have been unplugged."},
        {"permission denied",
         {OpenFailure::PermissionDenied, "Permission denied"},
         {"dialout", false, false},
         std::nullopt,
         "permission denied: /dev/ttyACM0 belongs to the group \"dialout\", and you are not in "
         "it. Run: sudo usermod -aG dialout $USER, then log out and log in again."},
        {"busy, holder read",
         {OpenFailure::Busy, "Resource busy"},
         {},
         PortHolder{1234, "minicom"},
         "busy: minicom (process 1234) holds /dev/ttyACM0. Close it and try again."},
        {"busy, holder ended before its name was read",
         {OpenFailure::Busy, "Resource busy"},
         {},
         PortHolder{77, ""},
         "busy: process 77 holds /dev/ttyACM0. Close it and try again."},
        {"busy, holder unreadable",
         {OpenFailure::Busy, "Resource busy"},
         {},
         std::nullopt,
         "busy: another program holds /dev/ttyACM0, and which one could not be read. Close it "
         "(" +
             platform::UsualPortHolders() + ") and try again."},
        {"no serial port",
         {OpenFailure::Other, "Inappropriate ioctl for device"},
         {},
         std::nullopt,
         "cannot be opened: Inappropriate ioctl for device."},
    };
    for (const ReasonCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NoDeviceReason("/dev/ttyACM0", c.error, c.access, c.holder), c.reason);
    }
}

TEST(NoDeviceReasons, WithNothingProbedSayThereIsNoSerialPort) {
    std::ostringstream out;
    // An empty list still gets a line of advice, so the user never faces silent output.
    WriteNoDeviceReasons(out, {});
    EXPECT_EQ(out.str(), std::string(kNoSerialPortAdvice) + "\n");
}

// A real discovery over a missing port, a held one and a silent one: each gets its own reason,
// in the order of the list, from what discovery saw and without another open.
TEST(NoDeviceReasons, NameEachPortDiscoveryTried) {
    testing::VirtualClock clock;
    testing::ScriptedSerialSystem serial(clock);
    // The port stays in the list but cannot be opened, like a device unplugged after the ports
    // were listed.
    serial.AddPort("COM7").present = false;
    serial.AddPort("COM3");
    serial.AddPort("COM4");
    // Holding COM3 open makes discovery's own open fail as busy, so the holder has to live until
    // discovery is over.
    const auto holder = serial.Open("COM3");
    ASSERT_NE(holder, nullptr);

    // Discovery opens its ports through the record, which is how the record learns the outcomes.
    ProbeRecord probes(serial);
    CSerialPort port(probes, clock);
    ASSERT_EQ(port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud, 1), PORT_UNAVAILABLE);
    // Counted after discovery, so any further call to the serial system while the reasons are
    // written shows up as a difference.
    const size_t opensBefore = serial.Calls().size();
    std::ostringstream out;
    WriteNoDeviceReasons(out, probes.Probes(port.m_portList));
    EXPECT_EQ(serial.Calls().size(), opensBefore);
    EXPECT_EQ(
        out.str(),
        "COM7: not found: COM7 does not exist. Check the cable and the name; the device may "
        "have been unplugged.\n"
        "COM3: busy: another program holds COM3, and which one could not be read. Close it (" +
            platform::UsualPortHolders() +
            ") and try again.\n"
            "COM4: opened, but no device announced itself. Is it switched on, connected, and "
            "in update mode?\n");
}

TEST(ProbeRecord, KeepsTheLastOpenOfEachPortListedPortsFirst) {
    testing::VirtualClock clock;
    testing::ScriptedSerialSystem serial(clock);
    // The first open of B fails and the second succeeds, so the record has to replace the Busy it
    // noted first.
    serial.AddPort("B").failOpenNumber = 1;
    serial.AddPort("A");
    ProbeRecord probes(serial);
    platform::OpenError why;
    EXPECT_EQ(probes.Open("B", &why), nullptr);
    EXPECT_EQ(why.failure, OpenFailure::Busy);
    // This port was not added, and the caller asks for no error; the record must keep the NotFound
    // all the same.
    EXPECT_EQ(probes.Open("elsewhere"), nullptr);
    EXPECT_NE(probes.Open("B", &why), nullptr);
    EXPECT_EQ(why.failure, OpenFailure::None);
    EXPECT_NE(probes.Open("A"), nullptr);

    // A and B follow the list and not the order of opening. The second A adds nothing, "never" was
    // not opened and is left out, and "elsewhere", opened but not listed, comes last: three probes
    // in all.
    const std::vector<ProbeRecord::Probe> seen = probes.Probes({"A", "B", "A", "never"});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].port, "A");
    EXPECT_EQ(seen[1].port, "B");
    EXPECT_EQ(seen[1].error.failure, OpenFailure::None);
    EXPECT_EQ(seen[2].port, "elsewhere");
    EXPECT_EQ(seen[2].error.failure, OpenFailure::NotFound);
}

}  // namespace
}  // namespace vantel::cli
