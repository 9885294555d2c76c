// "Start Download" clicked while the auto-connect monitor is at each point of its cycle, and
// clicks made while a download runs, on the simulated device through the system's serial code.
// Calls are held at gates so that each click lands exactly where the case puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/auto_connect_monitor.h"
#include "app/quillon_dlg.h"
#include "download/download_worker.h"
#include "firmware/package_builder.h"
#include "protocol/version_query.h"
#include "sim/sim_device.h"
#include "tests/app/hub_bench.h"

namespace vantel {
namespace {

using testing::Eventually;
using testing::RecordingView;
using Call = RecordingView::Call;
using Kind = RecordingView::Kind;

// Where a gate can stop a call.
enum class Stop {
    PauseSlice,      // a slice of the monitor's pause between two cycles
    DiscoverySpeed,  // a port set to the discovery speed
    QuerySent,       // "SWV" has gone out
    ReadBegins,      // the window call that disables "Start Download"
    QueryEnds,       // the window call that enables "Read Version"
    Sending,         // the window call that labels the UI image as being sent
};

constexpr auto kGateLimit = std::chrono::seconds(20);

// Once armed, holds the first call that reaches its stop until the test opens it.
class Gate {
  public:
    void Arm(Stop stop) {
        std::lock_guard lock(mutex_);
        stop_ = stop;
        armed_ = true;
        held_ = false;
        open_ = false;
    }
    void Reach(Stop stop) {
        std::unique_lock lock(mutex_);
        if (!armed_ || stop != stop_) {
            return;
        }
        armed_ = false;
        held_ = true;
        holder_ = std::this_thread::get_id();
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    bool WaitUntilHeld() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kGateLimit, [&] { return held_; });
    }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    std::thread::id Holder() {
        std::lock_guard lock(mutex_);
        return holder_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    Stop stop_ = Stop::PauseSlice;
    bool armed_ = false;
    bool held_ = false;
    bool open_ = false;
    std::thread::id holder_;
};

using Reach = std::function<void(Stop)>;

// The system's clock; a sleep no longer than a slice of the monitor's pause reaches PauseSlice.
class GatedClock final : public platform::Clock {
  public:
    explicit GatedClock(Reach reach) : reach_(std::move(reach)) {}
    uint32_t TickCount() override { return platform::SystemClock().TickCount(); }
    void Sleep(uint32_t ms) override {
        if (ms <= kMonitorSleepSliceMs) {
            reach_(Stop::PauseSlice);
        }
        platform::SystemClock().Sleep(ms);
    }

  private:
    Reach reach_;
};

class GatedHandle final : public platform::SerialHandle {
  public:
    GatedHandle(std::unique_ptr<platform::SerialHandle> inner, Reach reach)
        : inner_(std::move(inner)), reach_(std::move(reach)) {}
    bool SetLine(uint32_t baud) override {
        if (baud == kDiscoveryBaud) {
            reach_(Stop::DiscoverySpeed);
        }
        return inner_->SetLine(baud);
    }
    void SetTimeouts(const platform::CommTimeouts& timeouts) override {
        inner_->SetTimeouts(timeouts);
    }
    platform::ReadResult Read(std::span<uint8_t> out) override { return inner_->Read(out); }
    size_t Write(std::span<const uint8_t> bytes) override {
        const size_t written = inner_->Write(bytes);
        written_.append(bytes.begin(), bytes.end());
        if (written_.ends_with("SWV")) {
            reach_(Stop::QuerySent);
        }
        return written;
    }
    void DiscardReceived() override { inner_->DiscardReceived(); }

  private:
    std::unique_ptr<platform::SerialHandle> inner_;
    Reach reach_;
    std::string written_;
};

// The system's serial ports, with gates in the handles it opens.
class GatedSerial final : public platform::SerialSystem {
  public:
    explicit GatedSerial(Reach reach) : reach_(std::move(reach)) {}
    std::unique_ptr<platform::SerialHandle> Open(const std::string& portName,
                                                 platform::OpenError* why) override {
        auto handle = platform::SystemSerial().Open(portName, why);
        if (!handle) {
            return nullptr;
        }
        return std::make_unique<GatedHandle>(std::move(handle), reach_);
    }
    std::vector<std::string> ListPorts() override { return platform::SystemSerial().ListPorts(); }

  private:
    Reach reach_;
};

std::vector<uint8_t> UiOnlyPackage() {
    PackageContents contents;
    contents.model = kModelK4;
    contents.ui = ImagePart{std::vector<uint8_t>(100, 0x5A), 7};
    return BuildPackage(contents);
}

long Count(const std::vector<std::string>& words, const std::string& word) {
    return std::count(words.begin(), words.end(), word);
}

constexpr ControlId kDownloadDisabled[] = {ControlId::StartDownload, ControlId::Open,
                                           ControlId::ReadVersion, ControlId::Close};

// A call as it reached the window, with the thread that made it.
struct Noted {
    Call call;
    std::thread::id thread;
};

// What stood when the worker's first result message reached the window.
struct AtResult {
    size_t callIndex = 0;  // of the message among the noted calls
    std::string message;
    std::vector<std::string> deviceWords;
    std::map<ControlId, bool> enabled;
    bool closeMenuItemEnabled = true;
};

// The hub on a simulated K4 (UI version 1) that has read the device once, with a package whose
// UI image (version 7) is chosen. Every window call is noted with its thread and may be held.
class DownloadClick : public ::testing::Test {
  protected:
    void SetUp() override {
        device = sim::SimDevice::Start(sim::DeviceConfig{});
        ASSERT_NE(device, nullptr) << "no pseudo-terminal for the simulated device";
        dlg = std::make_unique<CQuillonDlg>(view, serial, clock);
        dlg->m_port.SetPortOverride({device->PortPath()});
        dlg->SetCloseAction([] {});
        view.OnClickReadVersion([this] { dlg->OnReadVersionClicked(); });
        view.BeforeEachCall([this](const Call& call) { Arrive(call); });

        dlg->OnInitDialog();
        dlg->OnOpenClicked(dir.Write("ui.bin", UiOnlyPackage()));
        ASSERT_EQ(dlg->m_deviceModelCode, kModelK4);
        ASSERT_EQ(dlg->m_fileModelCode, kModelK4);
    }
    ~DownloadClick() override {
        for (Gate* gate : {&pause, &point}) {
            gate->Open();
        }
        dlg.reset();
    }

    void TickAutoConnectAndLetTheMonitorRead() {
        view.SetChecked(ControlId::AutoConnect, true);
        dlg->OnAutoConnectClicked();
        ASSERT_TRUE(Eventually([&] { return Count(Words(), "SWV") == 2; }));
        ASSERT_TRUE(Eventually([&] { return dlg->m_versionReadPending == 0; }));
    }

    std::vector<std::string> Words() const { return device->Received().words; }
    size_t NotedCount() {
        std::lock_guard lock(mutex);
        return noted.size();
    }
    // The calls from index `from` up to the result message that the thread made.
    std::vector<Call> CallsOfUntilResult(std::thread::id thread, size_t from) {
        std::lock_guard lock(mutex);
        std::vector<Call> made;
        for (size_t k = from; k < result.callIndex; ++k) {
            if (noted[k].thread == thread) {
                made.push_back(noted[k].call);
            }
        }
        return made;
    }
    bool ResultShown() {
        std::lock_guard lock(mutex);
        return resultShown;
    }

    testing::TempDir dir;
    testing::CurrentDirectoryScope cwd{dir.Path()};
    std::unique_ptr<sim::SimDevice> device;
    Gate pause;
    Gate point;
    Reach reach = [this](Stop stop) {
        pause.Reach(stop);
        point.Reach(stop);
    };
    GatedClock clock{reach};
    GatedSerial serial{reach};
    RecordingView view;
    std::unique_ptr<CQuillonDlg> dlg;

    std::mutex mutex;  // guards what follows
    std::vector<Noted> noted;
    bool resultShown = false;
    AtResult result;

  private:
    void Arrive(const Call& call) {
        if (call == Call{Kind::Enable, ControlId::StartDownload, {}, 0}) {
            reach(Stop::ReadBegins);
        } else if (call == Call{Kind::Enable, ControlId::ReadVersion, {}, 1}) {
            reach(Stop::QueryEnds);
        } else if (call == Call{Kind::Text, ControlId::CurrentImageLabel, "UI"}) {
            reach(Stop::Sending);
        }
        if (call.kind == Kind::Message && !ResultShown()) {
            AtResult at;
            at.message = call.text;
            at.deviceWords = Words();
            for (ControlId id : kDownloadDisabled) {
                at.enabled[id] = view.IsEnabled(id);
            }
            at.closeMenuItemEnabled = view.CloseMenuItemEnabled();
            std::lock_guard lock(mutex);
            at.callIndex = noted.size();
            result = at;
            resultShown = true;
        }
        std::lock_guard lock(mutex);
        noted.push_back({call, std::this_thread::get_id()});
    }
};

// --- The click at each point of a monitor cycle ----------------------------------------------

struct ClickPoint {
    const char* name;
    Stop stop;
    // The monitor's query that is on the wire at the click, or already over.
    bool queryUnderway;
    // A monitor call on its way to the window at the click lands after it.
    bool windowCallInFlight;
};

void PrintTo(const ClickPoint& point, std::ostream* out) {
    *out << point.name;
}

class ClickDuringMonitorCycle : public DownloadClick,
                                public ::testing::WithParamInterface<ClickPoint> {};

TEST_P(ClickDuringMonitorCycle, TheMonitorLeavesTheWindowAndTheDeviceToTheDownload) {
    const ClickPoint& p = GetParam();
    TickAutoConnectAndLetTheMonitorRead();

    // Holds the monitor between two cycles, asks it to read at its next find, then holds the
    // next cycle at the case's point.
    pause.Arm(Stop::PauseSlice);
    ASSERT_TRUE(pause.WaitUntilHeld());
    const long queriesBefore = Count(Words(), "SWV");
    dlg->OnReadVersionClicked();
    Gate& held = p.stop == Stop::PauseSlice ? pause : point;
    if (&held == &point) {
        point.Arm(p.stop);
        pause.Open();
        ASSERT_TRUE(point.WaitUntilHeld());
    }
    const std::thread::id monitor = held.Holder();

    const size_t clickIndex = NotedCount();
    dlg->OnStartDownloadClicked();
    held.Open();
    dlg->WaitForDownload();

    ASSERT_TRUE(ResultShown());
    EXPECT_EQ(result.message, kDownloadCompletedMessage);
    const std::vector<Call> byMonitor = CallsOfUntilResult(monitor, clickIndex);
    EXPECT_EQ(byMonitor.size(), p.windowCallInFlight ? 1U : 0U);
    EXPECT_EQ(Count(result.deviceWords, "SWV"), queriesBefore + (p.queryUnderway ? 1 : 0));
    EXPECT_EQ(Count(result.deviceWords, "UWS"), 1);
    EXPECT_EQ(Count(Words(), "UWS"), 1);
    for (ControlId id : kDownloadDisabled) {
        EXPECT_FALSE(result.enabled[id]) << static_cast<int>(id);
    }
    EXPECT_FALSE(result.closeMenuItemEnabled);
}

INSTANTIATE_TEST_SUITE_P(
    Hub, ClickDuringMonitorCycle,
    ::testing::Values(ClickPoint{"BeforeDiscovery", Stop::PauseSlice, false, false},
                      ClickPoint{"InsideDiscovery", Stop::DiscoverySpeed, false, false},
                      ClickPoint{"AfterDiscovery", Stop::ReadBegins, false, true},
                      ClickPoint{"InsideVersionQuery", Stop::QuerySent, true, false},
                      ClickPoint{"AtTheVersionQueryEnd", Stop::QueryEnds, true, true}),
    [](const auto& param) { return std::string(param.param.name); });

// --- Clicks while the download runs ----------------------------------------------------------

struct SecondClick {
    const char* name;
    bool readVersion;  // else "Start Download"
    bool autoConnect;
};

void PrintTo(const SecondClick& click, std::ostream* out) {
    *out << click.name;
}

class ClickWhileDownloading : public DownloadClick,
                              public ::testing::WithParamInterface<SecondClick> {};

TEST_P(ClickWhileDownloading, ChangesNothing) {
    const SecondClick& c = GetParam();
    if (c.autoConnect) {
        TickAutoConnectAndLetTheMonitorRead();
    }
    point.Arm(Stop::Sending);
    dlg->OnStartDownloadClicked();
    ASSERT_TRUE(point.WaitUntilHeld());
    const size_t before = NotedCount();
    const uint8_t pendingBefore = dlg->m_versionReadPending;
    const long queriesBefore = Count(Words(), "SWV");

    if (c.readVersion) {
        dlg->OnReadVersionClicked();
    } else {
        dlg->OnStartDownloadClicked();
    }
    EXPECT_EQ(NotedCount(), before);
    EXPECT_EQ(dlg->m_versionReadPending, pendingBefore);

    point.Open();
    dlg->WaitForDownload();
    ASSERT_TRUE(ResultShown());
    EXPECT_EQ(result.message, kDownloadCompletedMessage);
    EXPECT_EQ(Count(result.deviceWords, "SWV"), queriesBefore);
    EXPECT_EQ(Count(Words(), "UWS"), 1);
    std::lock_guard lock(mutex);
    EXPECT_EQ(std::count_if(noted.begin(), noted.end(),
                            [](const Noted& n) { return n.call.kind == Kind::Message; }),
              1);
    // Without auto connect the worker's own "Read Version" click still reads the device.
    if (!c.autoConnect) {
        EXPECT_EQ(Count(Words(), "SWV"), queriesBefore + 1);
        EXPECT_EQ(view.Text(ControlId::ConnectionStatus), kStatusConnected);
    }
}

INSTANTIATE_TEST_SUITE_P(Hub, ClickWhileDownloading,
                         ::testing::Values(SecondClick{"StartDownload", false, false},
                                           SecondClick{"StartDownloadWithAutoConnect", false, true},
                                           SecondClick{"ReadVersion", true, false},
                                           SecondClick{"ReadVersionWithAutoConnect", true, true}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vantel
