/*
 * Checks the Qt window together with the threads and the program behind it. The test's own thread
 * is the UI thread, so a worker's call into the window completes when the test pumps events, or is
 * released when closing begins. The first tests show both with a bare window, the next one starts
 * the whole program, and the last runs a download from a click, through the window's handlers and
 * the dialog, to a simulated device and back to the controls.
 */
#include "app/qt/quillon_app.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/qt/quillon_window.h"
#include "app/quillon_dlg.h"
#include "app/settings.h"
#include "download/download_worker.h"
#include "firmware/package_builder.h"
#include "platform/profile.h"
#include "sim/sim_device.h"
#include "testkit/temp_dir.h"
#include "tests/app/hub_bench.h"
#include "tests/qt/window_bench.h"

namespace vantel::qt {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::MessageBoxAnswerer;
using testing::PumpUntil;

QString LabelText(QuillonWindow& window, ControlId id) {
    return qobject_cast<QLabel*>(window.Control(id))->text();
}

TEST(WindowThreads, AWorkerWaitsUntilTheUiThreadHasCarriedOutItsCall) {
    QuillonWindow window;
    std::atomic<bool> done{false};
    std::atomic<bool> checked{false};
    window.SetChecked(ControlId::RecoveryMode, true);
    std::thread worker([&] {
        window.SetText(ControlId::ConnectionStatus, "Connected!");
        checked = window.IsChecked(ControlId::RecoveryMode);
        done = true;
    });
    // Without the UI thread's events the worker cannot get on.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // SetText holds its caller until the UI thread handles events, and this thread, the UI thread,
    // has so far just slept.
    EXPECT_FALSE(done);
    EXPECT_TRUE(LabelText(window, ControlId::ConnectionStatus).isEmpty());

    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(LabelText(window, ControlId::ConnectionStatus), "Connected!");
    // The answer of IsChecked also has to come back across the threads.
    EXPECT_TRUE(checked);
}

TEST(WindowThreads, ClosingReleasesAWorkerBlockedInACall) {
    QuillonWindow window;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        window.ShowMessage("never shown", MessageBoxStyle::Ok);
        window.SetText(ControlId::ConnectionStatus, "too late");
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Must come before join: this thread pumps no events while it joins, so the worker would
    // otherwise stay blocked in ShowMessage.
    window.BeginClosing();
    worker.join();  // a hang here is the failure
    EXPECT_TRUE(done);
    // Gives a call that is still queued the chance to run; the text must not appear even then.
    QApplication::processEvents();
    EXPECT_TRUE(LabelText(window, ControlId::ConnectionStatus).isEmpty());
}

// The whole program with "Check On" stored: the monitor searches while the window shows, and
// closing the window ends it without a hang.
TEST(App, StartsWithAutoConnectAndClosesWhileTheMonitorSearches) {
    vantel::testing::TempDir dir;
    vantel::testing::CurrentDirectoryScope cwd(dir.Path());
    const std::string ini = (dir.Path() / std::string(kSettingsFileName)).string();
    // Written before the app starts, in the directory just made current, so that the tick is
    // already stored at start-up.
    platform::WriteProfileString(std::string(kAutoConnectSection), std::string(kAutoConnectKey),
                                 std::string(kAutoConnectOn), ini);
    const std::string picture = (dir.Path() / "window.png").string();

    CQuillonApp app;
    EXPECT_FALSE(app.InitInstance({{(dir.Path() / "no-such-port").string()}, picture}));

    const QImage image(QString::fromStdString(picture));
    // A picture that loads proves that the window was drawn before InitInstance returned.
    EXPECT_FALSE(image.isNull());
    EXPECT_TRUE(ReadAutoConnectTicked(ini));
}

// A K4 whose firmware is older than the package's, downloaded from the window.
class WindowDownload : public ::testing::Test {
  protected:
    void SetUp() override {
        sim::DeviceConfig config;
        config.modelCode = kModelK4;
        config.uiVersion = 1;
        config.dspVersion = 1;
        config.gpsVersion = 1;
        device = sim::SimDevice::Start(config);
        ASSERT_NE(device, nullptr);
        dlg.m_port.SetPortOverride({device->PortPath()});
        window.SetHandlers({
            .readVersion = [this] { dlg.OnReadVersionClicked(); },
            .startDownload = [this] { dlg.OnStartDownloadClicked(); },
            .open = [this](const std::string& path) { dlg.OnOpenClicked(path); },
            .autoConnect = [this] { dlg.OnAutoConnectClicked(); },
            .close = [] {},
        });
        PackageContents contents;
        contents.model = kModelK4;
        // Size and fill byte differ from part to part, so a mixed-up part shows in the received
        // data; version 2 is above the device's 1.
        contents.ui = ImagePart{Bytes(700, 1), 2};
        contents.dsp = ImagePart{Bytes(600, 2), 2};
        contents.gps = ImagePart{Bytes(500, 3), 2};
        package = BuildPackage(contents);
        const std::string path = dir.Write("k4.bin", package);
        // Takes the place of a file dialog, whose modal loop would hold up the test.
        window.SetFileChooser([path] { return std::optional<std::string>(path); });
    }
    // Runs before the members are destroyed, so a worker still waiting in a window call is let go
    // while window and dlg exist.
    void TearDown() override { window.BeginClosing(); }

    void Click(ControlId id) { qobject_cast<QAbstractButton*>(window.Control(id))->click(); }
    bool Enabled(ControlId id) { return window.Control(id)->isEnabled(); }

    vantel::testing::TempDir dir;
    vantel::testing::CurrentDirectoryScope cwd{dir.Path()};
    std::unique_ptr<sim::SimDevice> device;
    Bytes package;
    MessageBoxAnswerer answerer;
    QuillonWindow window;
    // Declared after window, which it is built on, and therefore destroyed before it.
    CQuillonDlg dlg{window};
};

TEST_F(WindowDownload, DisablesTheWindowWhileItRunsAndEnablesItAfter) {
    dlg.OnInitDialog();
    window.show();
    EXPECT_EQ(LabelText(window, ControlId::ConnectionStatus), "Connected!");
    EXPECT_EQ(LabelText(window, ControlId::DeviceModel), "K4");
    Click(ControlId::Open);
    EXPECT_EQ(LabelText(window, ControlId::FileUi), "002.");

    const auto versionQueries = [&] {
        // Kept in a local first, so that begin and end belong to the same list.
        const std::vector<std::string> words = device->Received().words;
        return std::count(words.begin(), words.end(), "SWV");
    };
    const auto queriesBefore = versionQueries();
    Click(ControlId::StartDownload);
    for (const ControlId id :
         {ControlId::StartDownload, ControlId::Open, ControlId::ReadVersion, ControlId::Close}) {
        EXPECT_FALSE(Enabled(id)) << static_cast<int>(id);
    }
    EXPECT_TRUE(Enabled(ControlId::AutoConnect));
    EXPECT_TRUE(Enabled(ControlId::RecoveryMode));
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());

    ASSERT_TRUE(PumpUntil([&] { return answerer.Texts().contains("Download completed!"); }));
    // The worker's last calls to the window need this thread's events, so they are pumped until
    // the count is 0 before the worker is waited for.
    ASSERT_TRUE(PumpUntil([&] { return dlg.m_downloading == 0; }));
    dlg.WaitForDownload();
    QApplication::processEvents();
    for (const ControlId id :
         {ControlId::StartDownload, ControlId::Open, ControlId::ReadVersion, ControlId::Close}) {
        EXPECT_TRUE(Enabled(id)) << static_cast<int>(id);
    }
    EXPECT_EQ(answerer.Texts(), QStringList{"Download completed!"});
    // The click's own read, then the worker's "Read Version" click through the window.
    EXPECT_EQ(versionQueries(), queriesBefore + 2);
    const sim::ReceivedData received = device->Received();
    // Guards the slice below. The device may hold more than the part's 700 bytes, so the first 700
    // are compared.
    ASSERT_GE(received.ui.data.size(), 700U);
    EXPECT_EQ(Bytes(received.ui.data.begin(), received.ui.data.begin() + 700), Bytes(700, 1));
    EXPECT_TRUE(received.dsp.ended);
    EXPECT_TRUE(received.gps.ended);
    EXPECT_TRUE(window.close());
}

}  // namespace
}  // namespace vantel::qt
