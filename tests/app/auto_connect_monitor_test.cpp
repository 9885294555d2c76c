#include "app/auto_connect_monitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "app/quillon_dlg.h"
#include "download/download_worker.h"
#include "firmware/version_display.h"
#include "protocol/version_query.h"
#include "sim/sim_device.h"
#include "tests/app/hub_bench.h"

namespace vantel {
namespace {

using testing::Eventually;
using testing::HubBench;
using testing::QueryDevice;
using testing::RecordingView;
using Kind = RecordingView::Kind;
using Call = RecordingView::Call;

void K4(QueryDevice& device) {
    device.AnswerWord("SWV", MakeVersionWord(5, kModelK4));
    device.AnswerWord("VDF", MakeVersionWord(3, kModelK4));
    device.AnswerWord("VSF", MakeVersionWord(2, kModelK4));
    device.AnswerNumber("VBD", 20140312);
}

long Count(const std::vector<std::string>& asked, const std::string& command) {
    return std::count(asked.begin(), asked.end(), command);
}

long Clicks(const RecordingView& view) {
    const std::vector<Call> calls = view.Calls();
    return std::count_if(calls.begin(), calls.end(),
                         [](const Call& call) { return call.kind == Kind::Click; });
}

// A monitor that has been ticked on and has run at least one cycle.
class Monitor : public ::testing::Test {
  protected:
    void SetUp() override {
        bench.dlg->OnInitDialog();
        bench.view.Clear();
        bench.TickAutoConnect(true);
    }
    // Lets at least n whole cycles pass (each ends with a 500 ms pause on the tick counter).
    void LetCyclesPass(int n) {
        const uint64_t until = bench.time.Now() + uint64_t{kMonitorPauseMs} * (uint64_t(n) + 1);
        ASSERT_TRUE(Eventually([&] { return bench.time.Now() >= until; }));
    }
    std::string Status() { return bench.view.Text(ControlId::ConnectionStatus); }

    HubBench bench;
};

TEST_F(Monitor, WithNoDeviceShowsSearchingAndBlankDeviceFields) {
    ASSERT_TRUE(Eventually([&] { return Status() == kStatusSearching; }));
    bench.dlg->m_deviceModelCode = kModelK4;
    bench.dlg->m_downloadCompleted = 1;
    bench.dlg->m_deviceUiVersion = "5";
    bench.view.Clear();
    LetCyclesPass(1);

    EXPECT_EQ(bench.view.Text(ControlId::DeviceModel), "___");
    EXPECT_EQ(bench.view.Text(ControlId::DeviceUi), "___.");
    EXPECT_EQ(bench.view.Text(ControlId::DeviceDsp), "___.");
    EXPECT_EQ(bench.view.Text(ControlId::DeviceGps), "___");
    EXPECT_EQ(bench.view.Text(ControlId::DeviceDb), ",---");
    EXPECT_EQ(bench.dlg->m_deviceUiVersion.Get(), "0");
    EXPECT_EQ(bench.dlg->m_deviceDspVersion.Get(), "0");
    EXPECT_EQ(bench.dlg->m_deviceGpsVersion.Get(), "0");
    EXPECT_EQ(bench.dlg->m_versionReadPending, 1);
    EXPECT_EQ(bench.dlg->m_downloadCompleted, 0);
    EXPECT_EQ(bench.dlg->m_deviceModelCode, kModelK4);
}

TEST_F(Monitor, ReadsAnAppearingDeviceOnceThenShowsConnected) {
    ASSERT_TRUE(Eventually([&] { return Status() == kStatusSearching; }));
    bench.WithDevice(K4);
    bench.Plug(true);

    ASSERT_TRUE(Eventually([&] { return Count(bench.Asked(), "SWV") == 1; }));
    ASSERT_TRUE(Eventually([&] { return bench.dlg->m_versionReadPending == 0; }));
    LetCyclesPass(3);

    EXPECT_EQ(Count(bench.Asked(), "SWV"), 1);
    EXPECT_EQ(Status(), kStatusConnected);
    EXPECT_EQ(bench.view.Text(ControlId::DeviceModel), "K4");
    EXPECT_EQ(bench.view.Text(ControlId::DeviceUi), "005.");
    // The read began with the buttons disabled; the query enabled them again.
    const std::vector<Call> calls = bench.view.Calls();
    EXPECT_NE(
        std::find(calls.begin(), calls.end(), Call{Kind::Enable, ControlId::ReadVersion, {}, 0}),
        calls.end());
    EXPECT_TRUE(bench.view.IsEnabled(ControlId::StartDownload));
    EXPECT_TRUE(bench.view.IsEnabled(ControlId::ReadVersion));
}

TEST_F(Monitor, RetriesAFailedReadEveryCycleUntilItSucceeds) {
    bench.WithDevice([](QueryDevice& d) {
        K4(d);
        d.Misbehave("SWV", std::vector<testing::Reply>(6, testing::Reply::Silent));
    });
    bench.Plug(true);

    ASSERT_TRUE(Eventually([&] { return Count(bench.Asked(), "SWV") >= 6; }));
    EXPECT_EQ(bench.dlg->m_versionReadPending, 1);
    ASSERT_TRUE(Eventually([&] { return Status() == kStatusConnected; }));
    EXPECT_EQ(bench.dlg->m_versionReadPending, 0);
}

TEST_F(Monitor, AVanishingDeviceBringsSearchingBackAndKeepsTheModelCode) {
    bench.WithDevice(K4);
    bench.Plug(true);
    ASSERT_TRUE(Eventually([&] { return Status() == kStatusConnected; }));

    bench.Plug(false);
    // The device's version texts are cleared last in a searching cycle.
    ASSERT_TRUE(Eventually(
        [&] { return Status() == kStatusSearching && bench.dlg->m_deviceGpsVersion == "0"; }));
    EXPECT_EQ(bench.dlg->m_deviceModelCode, kModelK4);
    EXPECT_EQ(bench.dlg->m_deviceUiVersion.Get(), "0");
    EXPECT_EQ(bench.dlg->m_versionReadPending, 1);
}

TEST_F(Monitor, AfterACompletedDownloadItHoldsUntilTheDeviceGoes) {
    bench.WithDevice(K4);
    bench.Plug(true);
    ASSERT_TRUE(Eventually([&] { return Status() == kStatusConnected; }));
    // What a download with auto connect on leaves behind.
    bench.dlg->m_downloadCompleted = 1;
    bench.dlg->m_versionReadPending = 1;
    bench.view.Clear();

    LetCyclesPass(3);
    EXPECT_EQ(Count(bench.Asked(), "SWV"), 1);
    EXPECT_TRUE(bench.view.Calls().empty());

    bench.Plug(false);
    ASSERT_TRUE(Eventually([&] { return Status() == kStatusSearching; }));
    EXPECT_EQ(bench.dlg->m_downloadCompleted, 0);
}

TEST_F(Monitor, LeavesThePortAndTheWindowAloneWhileADownloadRuns) {
    ASSERT_TRUE(Eventually([&] { return Status() == kStatusSearching; }));
    bench.dlg->m_downloading = 1;
    LetCyclesPass(1);  // a cycle that began before the flag ends first
    bench.view.Clear();
    bench.serial.ClearCalls();

    LetCyclesPass(3);
    EXPECT_TRUE(bench.view.Calls().empty());
    EXPECT_TRUE(bench.serial.Calls().empty());

    bench.dlg->m_downloading = 0;
    ASSERT_TRUE(Eventually([&] { return !bench.serial.Calls().empty(); }));
}

// Unticked during a download, the monitor waits for it, then ends; it clicks "Read Version"
// only when the download did not complete.
class MonitorUntickedDuringDownload : public Monitor, public ::testing::WithParamInterface<bool> {};

TEST_P(MonitorUntickedDuringDownload, EndsWhenTheDownloadEnds) {
    const bool completed = GetParam();
    ASSERT_TRUE(Eventually([&] { return Status() == kStatusSearching; }));
    bench.dlg->m_downloading = 1;
    bench.TickAutoConnect(false);

    LetCyclesPass(3);
    EXPECT_TRUE(bench.dlg->MonitorRunning());

    bench.view.Clear();
    bench.dlg->m_downloadCompleted = completed ? 1 : 0;
    bench.dlg->m_downloading = 0;
    ASSERT_TRUE(Eventually([&] { return !bench.dlg->MonitorRunning(); }));
    EXPECT_EQ(Clicks(bench.view), completed ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Hub, MonitorUntickedDuringDownload, ::testing::Bool(),
                         [](const auto& param) {
                             return std::string(param.param ? "Completed" : "Failed");
                         });

TEST_F(Monitor, UntickedItEndsWithAReadVersionClickAsItsLastAct) {
    ASSERT_TRUE(Eventually([&] { return Status() == kStatusSearching; }));
    std::atomic<bool> runningDuringClick{false};
    bench.view.OnClickReadVersion([&] {
        runningDuringClick = bench.dlg->MonitorRunning();
        bench.dlg->OnReadVersionClicked();
    });

    bench.TickAutoConnect(false);
    ASSERT_TRUE(Eventually([&] { return !bench.dlg->MonitorRunning(); }));
    EXPECT_EQ(Clicks(bench.view), 1);
    EXPECT_TRUE(runningDuringClick);
    // The click ran the version query with auto connect off.
    EXPECT_EQ(Status(), kStatusDisconnected);
}

TEST_F(Monitor, TickedAgainWhileEndingTheSameMonitorGoesOn) {
    ASSERT_TRUE(Eventually([&] { return Status() == kStatusSearching; }));
    // The box is ticked again after the monitor decided to end and before it is gone.
    bench.view.OnClickReadVersion([&] { bench.TickAutoConnect(true); });
    bench.TickAutoConnect(false);
    ASSERT_TRUE(Eventually([&] { return Clicks(bench.view) == 1; }));

    bench.view.Clear();
    LetCyclesPass(2);
    EXPECT_TRUE(bench.dlg->MonitorRunning());
    EXPECT_EQ(bench.dlg->MonitorsStarted(), 1);
    EXPECT_EQ(Status(), kStatusSearching);
    EXPECT_FALSE(bench.view.Calls().empty());

    // Once it has ended, a tick starts a new one.
    bench.view.OnClickReadVersion([] {});
    bench.TickAutoConnect(false);
    ASSERT_TRUE(Eventually([&] { return !bench.dlg->MonitorRunning(); }));
    bench.TickAutoConnect(true);
    EXPECT_TRUE(bench.dlg->MonitorRunning());
    EXPECT_EQ(bench.dlg->MonitorsStarted(), 2);
}

TEST_F(Monitor, TickingWhileItRunsStartsNoSecondMonitor) {
    for (int k = 0; k < 5; ++k) {
        bench.TickAutoConnect(true);
    }
    EXPECT_EQ(bench.dlg->MonitorsStarted(), 1);
}

// A gate on the device's answer to "SWV": the monitor's query stops there until it opens.
class HeldAnswer {
  public:
    void Hold() {
        std::unique_lock lock(mutex_);
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    void WaitUntilHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return held_; });
    }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool open_ = false;
};

TEST(MonitorAndDownload, ADownloadStartedDuringAMonitorCycleWaitsForThePort) {
    // The monitor writes through the hook below until the hub is gone: what the hook uses
    // outlives it.
    HeldAnswer held;
    std::string written;
    HubBench bench;
    bench.dlg->OnInitDialog();
    auto answer = bench.port.onWrite;
    bench.port.onWrite = [&, answer](testing::ScriptedPort& p, std::span<const uint8_t> bytes) {
        answer(p, bytes);
        written.append(bytes.begin(), bytes.end());
        if (written.ends_with("SWV")) {
            held.Hold();
        }
    };
    bench.WithDevice(K4);
    bench.Plug(true);
    bench.TickAutoConnect(true);
    held.WaitUntilHeld();

    bench.view.Clear();
    bench.dlg->OnStartDownloadClicked();  // returns at once: the UI thread never waits
    ASSERT_TRUE(Eventually([&] { return bench.dlg->m_downloading == 1; }));
    EXPECT_TRUE(bench.view.Messages().empty());

    held.Open();
    bench.dlg->WaitForDownload();
    // The cycle's query finished on the wire before the worker began, but after the click it
    // showed nothing up to the worker's result. (Once the download is over the monitor shows its
    // status again.)
    EXPECT_EQ(Count(bench.Asked(), "SWV"), 1);
    const std::vector<Call> calls = bench.view.Calls();
    const auto message = std::find_if(calls.begin(), calls.end(),
                                      [](const Call& c) { return c.kind == Kind::Message; });
    ASSERT_NE(message, calls.end());
    EXPECT_EQ(
        std::find(calls.begin(), message,
                  Call{Kind::Text, ControlId::ConnectionStatus, std::string(kStatusConnected)}),
        message);
}

TEST(MonitorShutdown, DestroyingTheHubEndsASearchingMonitor) {
    HubBench bench;
    bench.dlg->OnInitDialog();
    bench.TickAutoConnect(true);
    ASSERT_TRUE(Eventually(
        [&] { return bench.view.Text(ControlId::ConnectionStatus) == kStatusSearching; }));
    bench.dlg.reset();
    SUCCEED();
}

}  // namespace
}  // namespace vantel

namespace vantel {
namespace {

// The real path: a simulated K4 on a pseudo-terminal, the system's serial code and clock.
TEST(MonitorOnSimulator, ReadsTheDeviceThenSearchesWhenItIsUnplugged) {
    testing::TempDir dir;
    testing::CurrentDirectoryScope cwd(dir.Path());
    sim::DeviceConfig config;
    config.modelCode = kModelK4;
    config.uiVersion = 7;
    auto device = sim::SimDevice::Start(config);
    ASSERT_NE(device, nullptr);
    RecordingView view;
    CQuillonDlg dlg(view);
    dlg.m_port.SetPortOverride({device->PortPath()});
    view.OnClickReadVersion([&] { dlg.OnReadVersionClicked(); });
    dlg.SetCloseAction([] {});
    auto status = [&] { return view.Text(ControlId::ConnectionStatus); };

    view.SetChecked(ControlId::AutoConnect, true);
    dlg.OnAutoConnectClicked();
    ASSERT_TRUE(Eventually([&] { return status() == kStatusConnected; }));
    EXPECT_EQ(view.Text(ControlId::DeviceUi), "007.");
    EXPECT_EQ(dlg.m_deviceModelCode, kModelK4);

    device->Unplug();
    // The status comes first, the blank fields right after it.
    ASSERT_TRUE(Eventually(
        [&] { return status() == kStatusSearching && view.Text(ControlId::DeviceDb) == ",---"; }));
    EXPECT_EQ(view.Text(ControlId::DeviceModel), "___");
    EXPECT_EQ(dlg.m_deviceModelCode, kModelK4);
}

}  // namespace
}  // namespace vantel
