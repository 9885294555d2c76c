// The queries through the real serial layer against the simulated device on a pseudo-terminal.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "protocol/predownload_queries.h"
#include "protocol/version_query.h"
#include "sim/sim_device.h"
#include "testkit/recording_view.h"
#include "tests/protocol/query_device.h"

namespace vantel {
namespace {

using sim::Action;
using sim::DeviceConfig;
using sim::Fault;
using sim::SimDevice;
using sim::Step;
using testing::RecordingView;

sim::DeviceConfig Device(uint8_t model, uint16_t ui, uint16_t dsp, uint16_t gps, uint32_t db) {
    DeviceConfig config;
    config.modelCode = model;
    config.uiVersion = ui;
    config.dspVersion = dsp;
    config.gpsVersion = gps;
    config.database = db;
    return config;
}

// The device is declared before the state and so destroyed after it, which keeps the
// pseudo-terminal alive while the port may still be open.
struct Bench {
    explicit Bench(const DeviceConfig& config) : device(SimDevice::Start(config)) {
        if (device) {
            // The port is named directly because the port list leaves out pseudo-terminals. If the
            // device failed to start this is skipped, so a test must check device before it runs a
            // query.
            state.m_port.SetPortOverride({device->PortPath()});
        }
    }
    std::unique_ptr<SimDevice> device;
    RecordingView view;
    CQuillonState state{view};
};

struct SimCase {
    const char* name;
    DeviceConfig config;
    std::vector<std::string> shown;  // model, ui, dsp, gps, db, status
    int result;
};

// The answer to SWV is withheld twice while the other commands still work. The case therefore
// expects the DSP and GPS versions to appear, but underscores for the model and UI and a
// disconnected status.
DeviceConfig FailingSwvTwice() {
    DeviceConfig config = Device(3, 5, 3, 2, 20140312);
    config.faults = {Fault{Step::AnswerWord, Action::Silence, 2, 0, "SWV"}};
    return config;
}

// Versions are padded to three digits, so 5 shows as "005.". The database number decides its own
// form: 20140312 becomes ",2014/03/12" and 1234 becomes "12.34". The K2 case expects zeros for GPS
// although the device holds 9.
const SimCase kSimCases[] = {
    {"K2", Device(1, 5, 3, 9, 0), {"K2", "005.", "003.", "000", ",000", "Connected!"}, 1},
    {"K4",
     Device(3, 12, 345, 2, 20140312),
     {"K4", "012.", "345.", "002", ",2014/03/12", "Connected!"},
     1},
    {"K9_Velo",
     Device(8, 1, 2, 3, 1234),
     {"K9 Velo", "001.", "002.", "003", "12.34", "Connected!"},
     1},
    {"FailingSwvTwice",
     FailingSwvTwice(),
     {"___", "___.", "003.", "002", ",---", "Disconnected!"},
     0},
};

class VersionQueryOnSim : public ::testing::TestWithParam<SimCase> {};

TEST_P(VersionQueryOnSim, ShowsTheDevice) {
    Bench bench(GetParam().config);
    ASSERT_TRUE(bench.device) << "no pseudo-terminal";
    // Compared as two booleans, so a result of 0 accepts any outcome other than Connected.
    EXPECT_EQ(ReadDeviceVersions(bench.state).read == VersionRead::Connected,
              GetParam().result == 1);
    // The order must match the field order given at SimCase::shown.
    const std::vector<std::string> shown = {
        bench.view.Text(ControlId::DeviceModel), bench.view.Text(ControlId::DeviceUi),
        bench.view.Text(ControlId::DeviceDsp),   bench.view.Text(ControlId::DeviceGps),
        bench.view.Text(ControlId::DeviceDb),    bench.view.Text(ControlId::ConnectionStatus)};
    EXPECT_EQ(shown, GetParam().shown);
    EXPECT_FALSE(bench.state.m_port.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Devices, VersionQueryOnSim, ::testing::ValuesIn(kSimCases),
                         testing::CaseName<::testing::TestParamInfo<SimCase>>);

TEST(PredownloadQueriesOnSim, ReadTheDatabaseAndSoundVersions) {
    DeviceConfig config = Device(7, 5, 3, 2, 21141231);
    // Above 127, so the value comes out right only if the byte is read as unsigned.
    config.soundVersion = 200;
    Bench bench(config);
    ASSERT_TRUE(bench.device) << "no pseudo-terminal";
    EXPECT_EQ(ReadDbVersion(bench.state), "21141231");
    EXPECT_FALSE(bench.state.m_port.IsOpen());
    EXPECT_EQ(ReadSoundVersion(bench.state), "200");
    // Left open for the sound upload that follows at once.
    EXPECT_TRUE(bench.state.m_port.IsOpen());
}

TEST(PredownloadQueriesOnSim, WrongAnswerWordsGiveTheirPlaceholders) {
    DeviceConfig config = Device(3, 5, 3, 2, 20140312);
    // Each fault is tied to one command, so both can be set at once without the first query using
    // up the second one's. An answer in lower case counts as a wrong word, hence "00" and not the
    // "000" of a missing answer.
    config.faults = {Fault{Step::AnswerWord, Action::WrongWord, 1, 0, "VBD"},
                     Fault{Step::AnswerWord, Action::LowerCase, 1, 0, "VVR"}};
    Bench bench(config);
    ASSERT_TRUE(bench.device) << "no pseudo-terminal";
    EXPECT_EQ(ReadDbVersion(bench.state), "000000");
    EXPECT_EQ(ReadSoundVersion(bench.state), "00");
    EXPECT_FALSE(bench.state.m_port.IsOpen());
}

}  // namespace
}  // namespace vantel
