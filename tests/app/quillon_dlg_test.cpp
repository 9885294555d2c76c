/*
 * Drives the hub's dialog logic against a recording view and a scripted serial port, and checks
 * what it shows, keeps in memory and stores. A test prepares settings or package files in the
 * bench's own folder, calls a handler on the dialog, then reads back the view calls, the dialog's
 * fields and the settings file. That file links one start to the next, so whatever a start should
 * see must be stored before OnInitDialog. A download ends on its own time, so its outcome is
 * judged only after WaitForDownload. The closing test ends its process and therefore runs in a
 * child.
 */
#include "app/quillon_dlg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/settings.h"
#include "download/download_worker.h"
#include "firmware/inspection.h"
#include "firmware/package_builder.h"
#include "firmware/version_display.h"
#include "protocol/version_query.h"
#include "tests/app/hub_bench.h"

namespace vantel {
namespace {

using testing::HubBench;
using testing::RecordingView;
using Kind = RecordingView::Kind;
using Call = RecordingView::Call;

// The three images get different versions so that a mixed-up field shows: the UI version 7 must
// come back on screen as "007.", not as the 4 of the DSP or the 3 of the GPS.
std::vector<uint8_t> GoodPackage() {
    PackageContents contents;
    contents.model = kModelK4;
    contents.ui = ImagePart{std::vector<uint8_t>(100, 0x11), 7};
    contents.dsp = ImagePart{std::vector<uint8_t>(100, 0x22), 4};
    contents.gps = ImagePart{std::vector<uint8_t>(100, 0x33), 3};
    return BuildPackage(contents);
}

// A package whose "MAI" trailer has version 0: the inspection refuses it.
std::vector<uint8_t> RefusedPackage() {
    // BuildPackage still produces the file, so the refusal comes from the inspection when the
    // dialog opens it, not from building it.
    PackageContents contents;
    contents.ui = ImagePart{std::vector<uint8_t>(100, 0x11), 0};
    return BuildPackage(contents);
}

// The view records disabling as an Enable call with the number 0, so this is the record to compare
// with.
Call Disable(ControlId id) {
    return {Kind::Enable, id, {}, 0};
}

// Looks for one equal record anywhere in the list. Order, repeats and other calls do not matter,
// which suits lists to which a worker may be adding.
bool Contains(const std::vector<Call>& calls, const Call& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// --- The start sequence -------------------------------------------------------------------

struct StartCase {
    const char* name;
    std::optional<std::string> autoConnectState;  // nullopt: no settings file at all
    // With nullopt the key is left out, so the start falls back to 0.
    std::optional<std::string> logEnabled;
    bool expectAutoConnect;
    // A number rather than a flag, because a stored "2" must stay 2 and not be reduced to 1.
    int expectLogEnabled;
};

// Instantiating with the prefix Hub names this suite Hub/StartSequence, so the plain tests of
// StartSequence further down form a separate suite and need no parameter.
class StartSequence : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartSequence, RestoresTheStoredChoices) {
    const StartCase& c = GetParam();
    // The bench makes a fresh folder the current one, so no settings file exists until something
    // is stored. Its dialog is the last member and is destroyed first, while the view, port and
    // clock that a running monitor uses still exist.
    HubBench bench;
    if (c.autoConnectState) {
        bench.Store(kAutoConnectSection, kAutoConnectKey, *c.autoConnectState);
    }
    // A case with only this key still creates the settings file; just the auto connect entry is
    // missing from it.
    if (c.logEnabled) {
        bench.Store(kLoggingSection, kLogEnabledKey, *c.logEnabled);
    }

    bench.dlg->OnInitDialog();

    // This holds for the case that stored nothing too, so the start itself has to create the file.
    EXPECT_TRUE(std::filesystem::exists(bench.SettingsPath()));
    // Compares the files behind the two paths, not their spelling, so the dialog may keep the path
    // in another form than the bench does.
    EXPECT_TRUE(std::filesystem::equivalent(bench.dlg->m_iniPath, bench.SettingsPath()));
    EXPECT_EQ(bench.dlg->m_downloading, 0);
    EXPECT_EQ(bench.dlg->m_autoConnect, c.expectAutoConnect ? 1 : 0);
    EXPECT_EQ(bench.view.IsChecked(ControlId::AutoConnect), c.expectAutoConnect);
    // The monitor has to follow the restored box at once, without a click from the user.
    EXPECT_EQ(bench.dlg->MonitorRunning(), c.expectAutoConnect);
    EXPECT_EQ(bench.dlg->m_logEnabled, c.expectLogEnabled);

    // Without auto connect the version query runs once, through the click, before the window
    // shows; with it, the monitor takes over and the init sequence leaves the port alone.
    const std::vector<Call> calls = bench.view.Calls();
    // The view records a programmatic click as Kind::Click and passes it to the hub's handler, so
    // the count tells how often the start asked for a version read.
    const auto clicks = std::count_if(calls.begin(), calls.end(),
                                      [](const Call& call) { return call.kind == Kind::Click; });
    EXPECT_EQ(clicks, c.expectAutoConnect ? 0 : 1);
    if (!c.expectAutoConnect) {
        // The bench's device starts unplugged, so the single query finds nothing. The buttons it
        // disabled must be usable again by the time the start returns.
        EXPECT_EQ(bench.view.Text(ControlId::ConnectionStatus), kStatusDisconnected);
        EXPECT_TRUE(bench.view.IsEnabled(ControlId::StartDownload));
        EXPECT_TRUE(bench.view.IsEnabled(ControlId::ReadVersion));
        EXPECT_EQ(bench.Stored(kAutoConnectSection, kAutoConnectKey),
                  c.autoConnectState.value_or("<none>"));
    } else {
        EXPECT_EQ(bench.Stored(kAutoConnectSection, kAutoConnectKey), kAutoConnectOn);
    }
}

// Only the exact text "Check On" ticks the box; another letter case or one extra character leaves
// it off. The log value is read as a number, so "yes" gives 0 and "2" gives 2. The names become
// part of the test names, where googletest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Hub, StartSequence,
    ::testing::Values(StartCase{"NoSettingsFile", std::nullopt, std::nullopt, false, 0},
                      StartCase{"CheckOn", "Check On", std::nullopt, true, 0},
                      StartCase{"CheckOff", "Check Off", std::nullopt, false, 0},
                      StartCase{"OtherLetterCase", "check on", std::nullopt, false, 0},
                      StartCase{"LongerText", "Check On!", std::nullopt, false, 0},
                      StartCase{"LogEnabled", "Check Off", "1", false, 1},
                      StartCase{"LogTwoIsKeptAsTwo", std::nullopt, "2", false, 2},
                      StartCase{"LogNotANumber", std::nullopt, "yes", false, 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(StartSequence, InspectsTheRememberedFileIntoTheFileGroup) {
    HubBench bench;
    const std::string path = bench.dir.Write("remembered.bin", GoodPackage());
    // Path and name are separate entries: the path is what gets opened, the name is what the file
    // group shows.
    bench.Store(kLatestFileSection, kFilePathKey, path);
    bench.Store(kLatestFileSection, kFileNameKey, "remembered.bin");

    bench.dlg->OnInitDialog();

    EXPECT_EQ(bench.dlg->m_filePath, path);
    EXPECT_EQ(bench.view.Text(ControlId::FileName), "remembered.bin");
    EXPECT_EQ(bench.view.Text(ControlId::FileModel), "K4");
    // Version 7 of the UI image is padded to three digits and followed by a dot.
    EXPECT_EQ(bench.view.Text(ControlId::FileUi), "007.");
    EXPECT_EQ(bench.dlg->m_fileModelCode, kModelK4);
    // A remembered file that passes must load silently, since nobody has clicked anything yet.
    EXPECT_TRUE(bench.view.Messages().empty());
}

// A package dropped onto the program, or named on its command line, replaces the remembered one.
TEST(StartSequence, OpensAPackageNamedOnTheCommandLineInsteadOfTheRememberedFile) {
    // The first round names a good package, the second a refused one, with the same remembered
    // file behind both.
    for (const bool passes : {true, false}) {
        SCOPED_TRACE(passes);
        HubBench bench;
        // The remembered package is a refused one on purpose: had the start inspected it, a
        // message would appear even in the round where the named file passes.
        const std::string remembered = bench.dir.Write("remembered.bin", RefusedPackage());
        bench.Store(kLatestFileSection, kFilePathKey, remembered);
        bench.Store(kLatestFileSection, kFileNameKey, "remembered.bin");
        const std::string named =
            bench.dir.Write("named.bin", passes ? GoodPackage() : RefusedPackage());

        bench.dlg->OnInitDialog(named);

        EXPECT_EQ(bench.dlg->m_filePath, named);
        EXPECT_EQ(bench.dlg->m_fileName, "named.bin");
        EXPECT_EQ(bench.view.Text(ControlId::FileName), "named.bin");
        // A refused file sets the model field to "___", which differs from a field that was never
        // filled.
        EXPECT_EQ(bench.view.Text(ControlId::FileModel), passes ? "K4" : "___");
        // The remembered file is not inspected: only a refused named file says so, once.
        EXPECT_EQ(bench.view.Messages().size(), passes ? 0U : 1U);
        // The named file replaces the stored entries only when it passes, so after a refused one
        // the next start still opens the earlier file.
        EXPECT_EQ(bench.Stored(kLatestFileSection, kFilePathKey), passes ? named : remembered);
        EXPECT_EQ(bench.Stored(kLatestFileSection, kFileNameKey),
                  passes ? "named.bin" : "remembered.bin");
    }
}

// Covers both ways of having nothing to inspect: no entry at all, and an entry whose file no
// longer exists.
TEST(StartSequence, WithoutARememberedFileTheFileGroupStaysEmpty) {
    for (const bool fileGone : {false, true}) {
        HubBench bench;
        if (fileGone) {
            // Only the entry is written; gone.bin itself is never created.
            bench.Store(kLatestFileSection, kFilePathKey, (bench.dir.Path() / "gone.bin").string());
            bench.Store(kLatestFileSection, kFileNameKey, "gone.bin");
        }

        bench.dlg->OnInitDialog();

        // The stored name is shown even though its file is gone, because it comes from the
        // settings and not from the package.
        EXPECT_EQ(bench.view.Text(ControlId::FileName), fileGone ? "gone.bin" : "");
        for (ControlId id : {ControlId::FileModel, ControlId::FileUi, ControlId::FileDsp,
                             ControlId::FileGps, ControlId::FileDb}) {
            // The fields must have no text at all, not even the "___" of a refused file. A file
            // that cannot be opened is passed over, not judged.
            EXPECT_FALSE(bench.view.HasText(id)) << static_cast<int>(id);
        }
        EXPECT_TRUE(bench.view.Messages().empty());
    }
}

// A FIFO would hold the open, and with it the window, until another program wrote to it.
TEST(StartSequence, ARememberedFifoIsRefusedWithoutBlocking) {
    // Unlike a missing file, a FIFO exists and so takes the path of a refused file, with its
    // message and "___". If the open did block, this test would hang instead of failing.
    HubBench bench;
    const std::string path = (bench.dir.Path() / "fifo.bin").string();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    bench.Store(kLatestFileSection, kFilePathKey, path);
    bench.Store(kLatestFileSection, kFileNameKey, "fifo.bin");

    bench.dlg->OnInitDialog();

    EXPECT_EQ(bench.view.Messages(), std::vector<std::string>{"It is not correct file."});
    EXPECT_EQ(bench.view.Text(ControlId::FileModel), "___");
}

// --- Handlers ------------------------------------------------------------------------------

TEST(ReadVersion, WithoutAutoConnectDisablesTheButtonsAndRunsTheQuery) {
    HubBench bench;
    bench.Plug(true);
    // Sets the answer to the SWV query, the one that fills the UI version: of the word made from 9
    // and 3, the field shows the 9 as "009.".
    bench.WithDevice([](testing::QueryDevice& d) { d.AnswerWord("SWV", MakeVersionWord(9, 3)); });

    bench.dlg->OnReadVersionClicked();

    const std::vector<Call> calls = bench.view.Calls();
    // Stops the test here when there are fewer than three calls, because the next check steps
    // three places past the beginning.
    ASSERT_GE(calls.size(), 3U);
    // The three buttons must be disabled before anything else happens on the view, so that no
    // second action can start while the port is in use.
    EXPECT_EQ(std::vector<Call>(calls.begin(), calls.begin() + 3),
              (std::vector<Call>{Disable(ControlId::StartDownload), Disable(ControlId::Open),
                                 Disable(ControlId::ReadVersion)}));
    EXPECT_EQ(bench.view.Text(ControlId::ConnectionStatus), kStatusConnected);
    EXPECT_EQ(bench.view.Text(ControlId::DeviceUi), "009.");
    // Checked straight after the click without waiting, so without auto connect the query has to
    // be finished when the handler returns.
    for (ControlId id :
         {ControlId::StartDownload, ControlId::Open, ControlId::ReadVersion, ControlId::Close}) {
        EXPECT_TRUE(bench.view.IsEnabled(id));
    }
}

TEST(ReadVersion, WithAutoConnectOnlyAsksTheMonitor) {
    HubBench bench;
    bench.Plug(true);
    // Setting the field by hand, instead of ticking the box, leaves the monitor thread unstarted.
    // Nothing else can then clear the pending flag or touch the port and view before the checks.
    bench.dlg->m_autoConnect = 1;
    bench.dlg->m_versionReadPending = 0;

    bench.dlg->OnReadVersionClicked();

    EXPECT_EQ(bench.dlg->m_versionReadPending, 1);
    // A device is plugged in and would answer, so an empty call list shows that the handler itself
    // left the port alone.
    EXPECT_TRUE(bench.serial.Calls().empty());
    EXPECT_TRUE(bench.view.Calls().empty());
}

// Before a download the device's UI version is cleared when its DSP version, or the GPS version
// of a model with GPS, is unknown, so the UI image goes out too.
struct UiClearCase {
    // The texts are what the device reported, with "0" standing for unknown. The expected UI text
    // is either the untouched "12" or "0" once cleared.
    const char* name;
    uint8_t model;
    const char* dsp;
    const char* gps;
    const char* expectUi;
};

class StartDownloadUiVersion : public ::testing::TestWithParam<UiClearCase> {};

TEST_P(StartDownloadUiVersion, FollowsTheDspAndGpsTexts) {
    const UiClearCase& c = GetParam();
    HubBench bench;
    // With auto connect on the handler leaves the versions to the monitor, so the texts set here
    // are the ones it judges.
    bench.dlg->m_autoConnect = 1;
    // The model decides whether the GPS text counts, so it has to be set along with the versions.
    bench.dlg->m_deviceModelCode = c.model;
    bench.dlg->m_deviceUiVersion = "12";
    bench.dlg->m_deviceDspVersion = c.dsp;
    bench.dlg->m_deviceGpsVersion = c.gps;

    bench.dlg->OnStartDownloadClicked();
    // The worker must have ended before the field is read. No package was chosen, but how the
    // download ends does not matter here, only the UI text.
    bench.dlg->WaitForDownload();

    EXPECT_EQ(bench.dlg->m_deviceUiVersion.Get(), c.expectUi);
}

// GPS "0" clears the UI version on the K4 but not on the K2, which stays at "12". DSP "0" clears
// it on both models.
INSTANTIATE_TEST_SUITE_P(Hub, StartDownloadUiVersion,
                         ::testing::Values(UiClearCase{"AllKnown", kModelK4, "3", "2", "12"},
                                           UiClearCase{"DspZero", kModelK4, "0", "2", "0"},
                                           UiClearCase{"GpsZeroWithGps", kModelK4, "3", "0", "0"},
                                           UiClearCase{"GpsZeroOnK2", kModelK2, "3", "0", "12"},
                                           UiClearCase{"DspZeroOnK2", kModelK2, "0", "0", "0"}),
                         [](const auto& param) { return std::string(param.param.name); });

// The enabling table around a download that the worker refuses (no device answers).
TEST(StartDownload, DisablesTheWindowUntilTheWorkerEnds) {
    HubBench bench;
    // The path is set directly and not through OnOpenClicked, so that the recorded calls come from
    // the download alone.
    bench.dlg->m_filePath = bench.dir.Write("p.bin", GoodPackage());
    bench.dlg->OnStartDownloadClicked();
    // Copied before the wait to catch the disabled state. The worker may already have added calls
    // of its own, so the checks below only ask whether a call is present, not where.
    const std::vector<Call> atStart = bench.view.Calls();
    bench.dlg->WaitForDownload();

    for (ControlId id :
         {ControlId::StartDownload, ControlId::Open, ControlId::ReadVersion, ControlId::Close}) {
        EXPECT_TRUE(Contains(atStart, Disable(id))) << static_cast<int>(id);
        // By now the worker has ended, so each button it found disabled must be enabled again.
        EXPECT_TRUE(bench.view.IsEnabled(id)) << static_cast<int>(id);
    }
    EXPECT_TRUE(Contains(atStart, Call{Kind::CloseMenuItem, ControlId::CurrentImageLabel, {}, 0}));
    EXPECT_TRUE(Contains(atStart, Call{Kind::ProgressPos, ControlId::Progress, {}, 0}));
    // These two boxes are not locked during a download, unlike the four buttons.
    EXPECT_FALSE(Contains(atStart, Disable(ControlId::AutoConnect)));
    EXPECT_FALSE(Contains(atStart, Disable(ControlId::RecoveryMode)));
    EXPECT_TRUE(bench.view.CloseMenuItemEnabled());
    EXPECT_EQ(bench.dlg->m_downloading, 0);
    // The whole list is compared, so the failed version read must be reported exactly once and
    // nothing else said.
    EXPECT_EQ(bench.view.Messages(),
              std::vector<std::string>{std::string(kVersionReadFailedMessage)});
}

// A refused file stays the chosen one, so a download click meets it again and must judge it afresh
// instead of relying on the earlier result.
TEST(StartDownload, InspectsTheChosenFileAgainEvenWhenItWasRefused) {
    HubBench bench;
    bench.dlg->OnOpenClicked(bench.dir.Write("bad.bin", RefusedPackage()));
    // Drops the message from opening the file; otherwise that one would satisfy the check below.
    bench.view.Clear();

    bench.dlg->OnStartDownloadClicked();
    bench.dlg->WaitForDownload();

    const std::vector<std::string> messages = bench.view.Messages();
    // front() on an empty list is undefined behaviour, so the test has to stop here in that case.
    // Only the first message is checked, as the download may report more after it.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), kNotCorrectFileMessage);
}

// --- "Open" --------------------------------------------------------------------------------

TEST(Open, RemembersOnlyAFileThatPasses) {
    HubBench bench;
    bench.dlg->OnInitDialog();
    const std::string good = bench.dir.Write("good.bin", GoodPackage());
    const std::string bad = bench.dir.Write("bad.bin", RefusedPackage());
    const std::string missing = (bench.dir.Path() / "missing.bin").string();

    EXPECT_TRUE(bench.dlg->OnOpenClicked(good));
    EXPECT_EQ(bench.Stored(kLatestFileSection, kFilePathKey), good);
    EXPECT_EQ(bench.Stored(kLatestFileSection, kFileNameKey), "good.bin");
    EXPECT_EQ(bench.view.Text(ControlId::FileName), "good.bin");

    // The refused file becomes the current choice in memory and on screen, while the settings keep
    // good.bin for the next start.
    EXPECT_FALSE(bench.dlg->OnOpenClicked(bad));
    EXPECT_EQ(bench.dlg->m_filePath, bad);
    EXPECT_EQ(bench.dlg->m_fileName, "bad.bin");
    EXPECT_EQ(bench.view.Text(ControlId::FileName), "bad.bin");
    // Comparing the whole list also shows that opening good.bin earlier gave no message.
    EXPECT_EQ(bench.view.Messages(), std::vector<std::string>{std::string(kNotCorrectFileMessage)});
    EXPECT_EQ(bench.Stored(kLatestFileSection, kFilePathKey), good);
    EXPECT_EQ(bench.Stored(kLatestFileSection, kFileNameKey), "good.bin");

    // A file that cannot be opened becomes the chosen one but changes nothing on screen.
    EXPECT_FALSE(bench.dlg->OnOpenClicked(missing));
    EXPECT_EQ(bench.dlg->m_filePath, missing);
    EXPECT_EQ(bench.view.Text(ControlId::FileName), "bad.bin");
    EXPECT_EQ(bench.Stored(kLatestFileSection, kFilePathKey), good);
}

// A package chosen for this run only (the page's manifest pick) is shown and inspected as "Open"
// does, but the file remembered before stays the one the next start opens.
TEST(Open, ForThisRunLeavesTheRememberedFile) {
    HubBench bench;
    bench.dlg->OnInitDialog();
    // Both packages have the same good content, so any difference in what is stored comes from the
    // call used to open them.
    const std::string remembered = bench.dir.Write("remembered.bin", GoodPackage());
    const std::string picked = bench.dir.Write("picked.bin", GoodPackage());
    // Opened the usual way first, so that the settings hold an entry which the next call could
    // overwrite.
    ASSERT_TRUE(bench.dlg->OnOpenClicked(remembered));

    EXPECT_TRUE(bench.dlg->OpenForThisRun(picked));
    EXPECT_EQ(bench.dlg->m_filePath, picked);
    EXPECT_EQ(bench.view.Text(ControlId::FileName), "picked.bin");
    EXPECT_EQ(bench.Stored(kLatestFileSection, kFilePathKey), remembered);
    EXPECT_EQ(bench.Stored(kLatestFileSection, kFileNameKey), "remembered.bin");

    // Skipping the settings does not skip the inspection: a bad package is still refused with the
    // usual message.
    EXPECT_FALSE(bench.dlg->OpenForThisRun(bench.dir.Write("bad.bin", RefusedPackage())));
    EXPECT_EQ(bench.view.Messages().back(), kNotCorrectFileMessage);
}

// --- "auto connect" and the settings -------------------------------------------------------

TEST(AutoConnectClick, StoresTheStateAtEveryClickForTheNextStart) {
    HubBench bench;
    bench.dlg->OnInitDialog();
    // Going on and off several times shows that each click overwrites the stored text. The list
    // ends ticked, which is what the read after the loop expects.
    for (const bool ticked : {true, false, true, false, true}) {
        // Set again before every click, so that each one, ticking or unticking, has to reset it.
        bench.dlg->m_downloadCompleted = 1;
        bench.TickAutoConnect(ticked);
        EXPECT_EQ(bench.Stored(kAutoConnectSection, kAutoConnectKey),
                  ticked ? kAutoConnectOn : kAutoConnectOff);
        EXPECT_EQ(bench.dlg->m_autoConnect, ticked ? 1 : 0);
        EXPECT_EQ(bench.dlg->m_downloadCompleted, 0);
    }
    EXPECT_TRUE(ReadAutoConnectTicked(bench.SettingsPath()));
}

TEST(Settings, ReadOnlyTheirOwnBuffersWorth) {
    HubBench bench;
    // The path has 301 characters and the name 300, more than their buffers take.
    const std::string longPath = "/" + std::string(300, 'p');
    bench.Store(kLatestFileSection, kFilePathKey, longPath);
    bench.Store(kLatestFileSection, kFileNameKey, std::string(300, 'n'));
    bench.Store(kAutoConnectSection, kAutoConnectKey, "Check On with more");

    const LatestFile latest = ReadLatestFile(bench.SettingsPath());
    // A value that is too long is cut to the buffer length less one and is not rejected.
    EXPECT_EQ(latest.path, longPath.substr(0, kFilePathBufferLength - 1));
    EXPECT_EQ(latest.name, std::string(kFileNameBufferLength - 1, 'n'));
    // "Check On" has 8 characters. A reader that kept only the first 8 would take this longer text
    // for a ticked box.
    EXPECT_FALSE(ReadAutoConnectTicked(bench.SettingsPath()));
}

// The page's "Keep the transfer log" box writes the switch that the window only reads.
TEST(Settings, LogSwitchWrittenAsTheDownloadReadsIt) {
    HubBench bench;
    // Stored first and read again at the end, to show that writing the log switch leaves other
    // settings in the file alone.
    bench.Store(kAutoConnectSection, kAutoConnectKey, "Check On");
    // The three rounds cover creating the entry, overwriting it with off and switching it back on.
    for (const bool enabled : {true, false, true}) {
        WriteLogEnabled(bench.SettingsPath(), enabled);
        EXPECT_EQ(ReadLogEnabled(bench.SettingsPath()), enabled ? 1 : 0);
    }
    EXPECT_TRUE(ReadAutoConnectTicked(bench.SettingsPath()));
}

// --- "Close" -------------------------------------------------------------------------------

TEST(CloseDeathTest, EndsTheProcessAtOnceWhileTheMonitorSearches) {
    // This style runs the test binary anew for the child instead of only forking, which matters
    // because the tested code starts a monitor thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The system has no ports, so the monitor keeps searching; waiting for the first status text
    // makes sure it is at work before Close. OnCloseClicked must not return: if it did, the abort
    // would end the child by a signal and the expected exit code 0 would not be met.
    EXPECT_EXIT(
        {
            testing::TempDir dir;
            testing::CurrentDirectoryScope cwd(dir.Path());
            testing::VirtualClock unused;
            testing::ScriptedSerialSystem noPorts(unused);
            RecordingView view;
            CQuillonDlg dlg(view, noPorts);
            view.SetChecked(ControlId::AutoConnect, true);
            dlg.OnAutoConnectClicked();
            testing::Eventually([&] { return view.Text(ControlId::ConnectionStatus) != ""; });
            dlg.OnCloseClicked();
            std::abort();
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vantel
