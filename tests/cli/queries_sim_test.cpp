// `vantel versions` and `vantel ports` end to end: the built program against the simulated device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "serial/serial_port.h"
#include "sim/sim_device.h"
#include "tests/cli/run_vantel.h"

namespace vantel {
namespace {

using testing::RunVantel;

// A simulated device's model code and versions, with the exact JSON and plain text that the
// program must print for them.
struct DeviceCase {
    const char* name;
    uint8_t model;
    uint16_t ui, dsp, gps;
    uint32_t db;
    std::string json;
    std::string plain;
};

// Versions are padded with zeros to three digits, so 5 becomes "005", while 1023 keeps all four.
// The database has three forms here: 0 gives ",000", 20140312 gives the date ",2014/03/12", and
// 1234 on the K9 Velo gives "12.34" without a comma. The JSON values keep the separators, as in
// "005.", so that joining them gives the plain text's version line.
const DeviceCase kDevices[] = {
    {"K2", 1, 5, 3, 1, 0,
     R"({"status":"Connected!","model":"K2","ui":"005.","dsp":"003.","gps":"000",)"
     R"("db":",000"})",
     "Connection Status: Connected!\n"
     "Model: K2\n"
     "Version(ui.dsp.gps,db): 005.003.000\n"
     "                        ,000\n"},
    {"K4", 3, 12, 345, 2, 20140312,
     R"({"status":"Connected!","model":"K4","ui":"012.","dsp":"345.","gps":"002",)"
     R"("db":",2014/03/12"})",
     "Connection Status: Connected!\n"
     "Model: K4\n"
     "Version(ui.dsp.gps,db): 012.345.002\n"
     "                        ,2014/03/12\n"},
    {"K9 Velo", 8, 1023, 40, 7, 1234,
     R"({"status":"Connected!","model":"K9 Velo","ui":"1023.","dsp":"040.","gps":"007",)"
     R"("db":"12.34"})",
     "Connection Status: Connected!\n"
     "Model: K9 Velo\n"
     "Version(ui.dsp.gps,db): 1023.040.007\n"
     "                        12.34\n"},
};

TEST(VersionsCommandOnSim, PrintsTheDeviceGroupAndExitsZero) {
    for (const DeviceCase& c : kDevices) {
        SCOPED_TRACE(c.name);
        sim::DeviceConfig config;
        config.modelCode = c.model;
        config.uiVersion = c.ui;
        config.dspVersion = c.dsp;
        config.gpsVersion = c.gps;
        config.database = c.db;
        // A new device for each row, since the versions are fixed when it starts. It has to live
        // through both runs below.
        const auto device = sim::SimDevice::Start(config);
        ASSERT_TRUE(device) << "no pseudo-terminal";

        const auto json = RunVantel({"versions", "--port", device->PortPath(), "--json"});
        EXPECT_EQ(json.exitCode, 0) << json.err;
        EXPECT_EQ(json.out, c.json + "\n");
        // The second run repeats the whole exchange with the same device, so this also shows that
        // the device can be read again after a finished session.
        const auto plain = RunVantel({"versions", "--port", device->PortPath()});
        EXPECT_EQ(plain.exitCode, 0) << plain.err;
        EXPECT_EQ(plain.out, c.plain);
    }
}

TEST(VersionsCommandOnSim, ProbesThePortsInTheOrderGiven) {
    const auto device = sim::SimDevice::Start({});
    ASSERT_TRUE(device) << "no pseudo-terminal";
    // The missing port comes first, so the program has to go on to the next one after a failed
    // open.
    const auto result =
        RunVantel({"versions", "--port", "/dev/vantel-no-such-port", "--port", device->PortPath()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // A device answered: nothing to explain about the port that gave none.
    EXPECT_EQ(result.err, "");
}

// A device that announces itself but fails the UI version query: stderr and the JSON's "reason"
// say which step of "SWV" went wrong and how; the query tried it twice.
struct LostCase {
    const char* name;
    sim::Fault fault;
    // The step and the outcome as the program words them, without the sentence around them.
    std::string what;
};

// kAlways makes the fault hit the second try as well, which is why the messages end in "tried
// twice". The faults of the answer word and the data are tied to "SWV", the command word of the UI
// version query.
const LostCase kLostCases[] = {
    {"SilentGreeting", sim::Fault(sim::Step::Greeting, sim::Action::Silence, sim::kAlways),
     "SWV greeting: no answer, tried twice"},
    {"NakedGreeting", sim::Fault(sim::Step::Greeting, sim::Action::Nak, sim::kAlways),
     "SWV greeting: NAK, tried twice"},
    {"WrongAnswerWord",
     sim::Fault(sim::Step::AnswerWord, sim::Action::WrongWord, sim::kAlways, 0, "SWV"),
     "SWV command: wrong answer, tried twice"},
    {"NoData", sim::Fault(sim::Step::Data, sim::Action::Silence, sim::kAlways, 0, "SWV"),
     "SWV data: no answer, tried twice"},
    {"NakedEnd", sim::Fault(sim::Step::EndAck, sim::Action::Nak, sim::kAlways),
     "SWV closing END: NAK, tried twice"},
};

class VersionsLostTest : public ::testing::TestWithParam<LostCase> {};

TEST_P(VersionsLostTest, SaysWhatTheDeviceDid) {
    sim::DeviceConfig config;
    config.faults = {GetParam().fault};
    const auto device = sim::SimDevice::Start(config);
    ASSERT_TRUE(device) << "no pseudo-terminal";
    // The reason holds the device's path, which differs from run to run, so it is built here and
    // not stored in the table.
    const std::string reason = "the device on " + device->PortPath() +
                               " announced itself but its UI version could not be read (" +
                               GetParam().what + ")";
    const auto run = RunVantel({"versions", "--port", device->PortPath(), "--json"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, reason + "\n");
    // The output starts like that of a run without any device, and the reason is added as the last
    // field. A script that looks at "status" alone needs no special case for a lost device.
    EXPECT_TRUE(run.out.starts_with(R"({"status":"Disconnected!",)")) << run.out;
    EXPECT_TRUE(run.out.ends_with(R"(,"reason":")" + reason + "\"}\n")) << run.out;
}

// The names become part of the test names, which is why they are written without spaces.
INSTANTIATE_TEST_SUITE_P(Faults, VersionsLostTest, ::testing::ValuesIn(kLostCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(PortsCommandOnSim, SaysAHeldPortIsBusy) {
    const auto device = sim::SimDevice::Start({});
    ASSERT_TRUE(device) << "no pseudo-terminal";
    // This run must come before the port is opened below, or it would find the port busy. It also
    // shows that a port which opens gives exit code 0.
    const auto free = RunVantel({"ports", "--port", device->PortPath()});
    EXPECT_EQ(free.exitCode, 0);
    EXPECT_EQ(free.out, device->PortPath() + ": can be opened\n");

    CSerialPort holder;
    // Opened in this process and kept open during the next run, so that the program, a separate
    // process, meets a port in use.
    ASSERT_EQ(holder.OpenPort(device->PortPath(), kTransferBaud), PORT_OK);
    const auto held = RunVantel({"ports", "--json", "--port", device->PortPath()});
    EXPECT_EQ(held.exitCode, 1);
    EXPECT_NE(held.out.find(R"("opens":false,"problem":"busy")"), std::string::npos) << held.out;
}

// This process holds the port: every command that could not have it names this process.
TEST(HeldPort, TheHolderIsNamedWithItsProcessId) {
    const auto device = sim::SimDevice::Start({});
    ASSERT_TRUE(device) << "no pseudo-terminal";
    const std::string port = device->PortPath();
    CSerialPort holder;
    ASSERT_EQ(holder.OpenPort(port, kTransferBaud), PORT_OK);
    // The kernel's own name for this process, which Linux cuts to 15 characters. Reading it here
    // keeps the expected text right even if the test binary has a longer name.
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    // The id of the test process, which holds the port, and not that of the program it starts.
    const std::string pid = std::to_string(::getpid());
    const std::string advice =
        "busy: " + name + " (process " + pid + ") holds " + port + ". Close it and try again.";

    const auto json = RunVantel({"ports", "--json", "--port", port});
    EXPECT_EQ(json.exitCode, 1);
    // The holder is given twice: inside the advice for people, and as an object with a numeric pid
    // and a quoted name for scripts.
    EXPECT_NE(json.out.find(R"("advice":")" + advice + R"(","holder":{"pid":)" + pid +
                            R"(,"name":")" + name + R"("}})"),
              std::string::npos)
        << json.out;
    const auto plain = RunVantel({"ports", "--port", port});
    EXPECT_EQ(plain.out, port + ": " + advice + "\n");
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"versions", "--port", port}, {"versions", "--all", "--port", port}}) {
        // The second argument tells the two runs apart: "--port" or "--all".
        SCOPED_TRACE(args[1]);
        const auto versions = RunVantel(args);
        EXPECT_EQ(versions.exitCode, 1);
        // versions gives the same sentence as ports, with the path in front, but on stderr. A busy
        // port is thus not reported as a silent device.
        EXPECT_EQ(versions.err, port + ": " + advice + "\n");
    }
}

}  // namespace
}  // namespace vantel
