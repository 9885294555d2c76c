/*
 * Runs whole downloads on the calling thread against a scripted serial port and a view that
 * records its calls, and checks how each one ends. WorkerBench holds the state that worker and
 * test share. A test puts a package in place with Use, bends the state or removes the file, then
 * calls Run, which also checks that the window, file and port were given back. That order matters,
 * since Use inspects the file and clears the view's record. Three case tables compare the message
 * box, the returned result and the parts sent, while single tests cover progress, memory and
 * stops.
 */
#include "download/download_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "download/upload_protocol.h"
#include "firmware/byte_order.h"
#include "firmware/inspection.h"
#include "firmware/package_builder.h"
#include "firmware/package_layout.h"
#include "platform/stop_request.h"
#include "testkit/temp_dir.h"
#include "tests/download/upload_script.h"

namespace vantel {
namespace {

using testing::Bytes;
using testing::RecordingView;

// Against the versions that the bench gives the device, 5, 3 and 2, only the UI image differs,
// with 6, so a run sends the UI and skips the DSP and GPS. Tests that lower the UI version to 5
// leave nothing to send.
PackageContents K4Package() {
    PackageContents contents;
    contents.model = kModelK4;
    // None of the three lengths is a multiple of 512, so the built file pads them: 700 and 600
    // bytes take 1024 each, and 500 takes 512. The byte offsets patched in the tests below count
    // on these padded sizes.
    contents.ui = ImagePart{testing::Pattern(700, 1), 6};
    contents.dsp = ImagePart{testing::Pattern(600, 2), 3};
    contents.gps = ImagePart{testing::Pattern(500, 3), 2};
    return contents;
}

// The data is the same for both kinds, so a case that swaps the kind changes only the kind and the
// version that suits it.
DatabasePart Db(DatabaseKind kind) {
    DatabasePart database;
    database.data = testing::Pattern(300, 4);
    database.kind = kind;
    database.version = kind == DatabaseKind::Dated ? 20150101 : 42;
    return database;
}

// A state after "Start Download": the file inspected, the device's versions read, the buttons
// disabled. No device answers unless a test scripts one.
class WorkerBench {
  public:
    WorkerBench() {
        // With no announcement a search for a device finds none, so a transfer fails as soon as it
        // has begun. Tests that need an answering device set the announce byte again.
        bench.device.announce.clear();
        state.m_deviceModelCode = kModelK4;
        // The device's versions are text while the package's are numbers, so "5" here has to match
        // a 5 in the package for the image to be skipped.
        state.m_deviceUiVersion = "5";
        state.m_deviceDspVersion = "3";
        state.m_deviceGpsVersion = "2";
    }

    // Call this before a case changes the device's codes or removes the file: the inspection needs
    // the file on disk and works on the same state.
    void Use(const Bytes& file) {
        state.m_filePath = dir.Write("package.bin", file);
        InspectPackageFile(state, false);
        // Disabled first so that Checked can prove the run enabled them again; buttons left
        // enabled would pass whatever the worker did.
        for (ControlId id : kButtons) {
            bench.view.Enable(id, false);
        }
        bench.view.EnableCloseMenuItem(false);
        // Drops the calls made while setting up. EnabledBeforeMessage takes the first close-item
        // call whatever its value, so the disabling call above would otherwise count as the window
        // being given back.
        bench.view.Clear();
    }

    // The worker runs to its end on this thread, so the checks and the test read the state without
    // a race.
    DownloadResult Run() { return Checked(DownloadWorker(state)); }

    // The run's ways out all give the window back.
    DownloadResult Checked(const DownloadResult& result) {
        // Kept apart from Run so that a test calling DownloadPackageBytes itself gets the same
        // checks. They are expectations and not assertions, so each one reports and the result
        // still reaches the test.
        EXPECT_EQ(state.m_downloading, 0);
        EXPECT_FALSE(state.m_packageFile.IsOpen());
        EXPECT_FALSE(state.m_port.IsOpen());
        for (ControlId id : kButtons) {
            EXPECT_TRUE(bench.view.IsEnabled(id)) << static_cast<int>(id);
        }
        EXPECT_TRUE(bench.view.CloseMenuItemEnabled());
        return result;
    }

    // The one message box of the run.
    RecordingView::Call Message() const {
        std::vector<RecordingView::Call> messages;
        for (const auto& call : bench.view.Calls()) {
            if (call.kind == RecordingView::Kind::Message) {
                messages.push_back(call);
            }
        }
        // A count other than one fails the test without stopping it. With no message an empty call
        // is returned, since front() on an empty vector is undefined.
        EXPECT_EQ(messages.size(), 1U);
        return messages.empty() ? RecordingView::Call{} : messages.front();
    }

    // Whether the window was enabled again before the message box came.
    bool EnabledBeforeMessage() const {
        // The calls stand in the order they were made, so whichever of the two kinds comes first
        // decides. The close item stands for the whole window; the buttons are not looked at.
        for (const auto& call : bench.view.Calls()) {
            if (call.kind == RecordingView::Kind::Message) {
                return false;
            }
            if (call.kind == RecordingView::Kind::CloseMenuItem) {
                return true;
            }
        }
        return false;
    }

    // Use and Checked both go through this list, so a button added here is disabled before the run
    // and expected to be enabled after it.
    static constexpr ControlId kButtons[] = {ControlId::StartDownload, ControlId::Open,
                                             ControlId::ReadVersion, ControlId::Close};
    testing::TempDir dir;
    testing::ScriptedBench bench;
    // Must stay below bench: members are initialised in the order of declaration, and this one
    // refers into it.
    CQuillonState& state = bench.state;
};

struct FailureCase {
    // Becomes the test's name, so it must be unique in its table and hold only letters, digits and
    // underscores.
    const char* name;
    // Called when the test runs, so no package is built while the table is being initialised.
    std::function<Bytes()> file;
    std::function<void(WorkerBench&)> setUp;  // after the inspection
    std::string_view message;
    MessageBoxStyle style;
    // In the table the plain Ok boxes come after the window is enabled, and the IconError boxes
    // before it.
    bool enabledBeforeMessage;
    // True when the serial port must have seen at least one call, false when it must have seen
    // none. It defaults to false, so a case proves an untouched port unless it says otherwise.
    bool deviceContacted = false;
};

// Sets bytes of a package in place.
Bytes Patched(Bytes file, size_t offset, const Bytes& bytes) {
    // Overwrites without growing the file, so offset plus the number of bytes must not pass its
    // end.
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<ptrdiff_t>(offset));
    return file;
}

// Two special model codes are kept apart here. With a package, kModelNotRead gives the version
// message and 0 the wrong-model one. With a database-only file, kModelNotRead gives the
// wrong-model message before the port is touched, while 0 gives the invalid-database message after
// it was used.
const FailureCase kFailureCases[] = {
    {"DatabaseOnlyFileCannotBeOpened",
     [] { return BuildDatabaseOnlyFile(Db(DatabaseKind::Dated)); },
     [](WorkerBench& w) { std::filesystem::remove(w.state.m_filePath); }, kFileOpenFailedMessage,
     MessageBoxStyle::Ok, true},
    {"VersionsNotRead", [] { return BuildPackage(K4Package()); },
     [](WorkerBench& w) { w.state.m_deviceModelCode = kModelNotRead; }, kVersionReadFailedMessage,
     MessageBoxStyle::IconError, false},
    {"ModelsDiffer",
     [] {
         PackageContents contents = K4Package();
         contents.model = kModelK4Velo;
         return BuildPackage(contents);
     },
     [](WorkerBench& w) { w.state.m_deviceModelCode = kModelK9Velo; }, kWrongModelMessage,
     MessageBoxStyle::IconError, false},
    {"PackageOfAModelWithoutName",
     [] {
         PackageContents contents = K4Package();
         // The device stays a K4 and the package is otherwise one that it takes, so the code alone
         // causes the refusal.
         contents.model = 2;
         return BuildPackage(contents);
     },
     [](WorkerBench&) {}, kWrongModelMessage, MessageBoxStyle::IconError, false},
    {"VeloPackageForADeviceOfUnknownModel",
     [] {
         PackageContents contents = K4Package();
         contents.model = kModelK4Velo;
         return BuildPackage(contents);
     },
     [](WorkerBench& w) { w.state.m_deviceModelCode = 0; }, kWrongModelMessage,
     MessageBoxStyle::IconError, false},
    {"PackageCannotBeOpened", [] { return BuildPackage(K4Package()); },
     [](WorkerBench& w) { std::filesystem::remove(w.state.m_filePath); }, kFileOpenFailedMessage,
     MessageBoxStyle::Ok, true},
    {"PackageOf26Bytes", [] { return Bytes(26, 0); }, [](WorkerBench&) {}, kFileIncorrectMessage,
     MessageBoxStyle::Ok, true},
    {"UiTrailerWithoutTag",
     [] {
         const PackageContents contents = K4Package();
         // The UI trailer starts at 12 + 1024 = 1036. The patch replaces its bytes 2 to 5, file
         // offsets 1038 to 1041, so the trailer is in its place but its tag does not match.
         return Patched(BuildPackage(contents), 12 + 1024 + 2, testing::B("DKSX"));
     },
     [](WorkerBench&) {}, kFileIncorrectMessage, MessageBoxStyle::Ok, true},
    {"GpsImageForAK2",
     [] {
         PackageContents contents = K4Package();
         // The setup gives the device the same code, so the models agree and the GPS image is what
         // stops the run. The port stays untouched although the UI version differs too, so this
         // check comes before any transfer.
         contents.model = kModelK2;
         return BuildPackage(contents);
     },
     [](WorkerBench& w) { w.state.m_deviceModelCode = kModelK2; }, kNoGpsMessage,
     MessageBoxStyle::Ok, true},
    // No device answers the UI image's discovery.
    {"TransferAborted", [] { return BuildPackage(K4Package()); }, [](WorkerBench&) {},
     kDownloadFailedMessage, MessageBoxStyle::IconError, false, true},
    {"DatabaseStepWithoutDeviceVersions",
     [] { return BuildDatabaseOnlyFile(Db(DatabaseKind::Dated)); },
     [](WorkerBench& w) { w.state.m_deviceModelCode = kModelNotRead; }, kWrongModelMessage,
     MessageBoxStyle::IconError, false},
    {"DatabaseForAModelWithoutOne", [] { return BuildDatabaseOnlyFile(Db(DatabaseKind::Dated)); },
     [](WorkerBench& w) { w.state.m_deviceModelCode = kModelK2; }, kWrongModelMessage,
     MessageBoxStyle::IconError, false, true},
    {"NumberedDatabaseForADatedModel",
     [] { return BuildDatabaseOnlyFile(Db(DatabaseKind::Numbered)); }, [](WorkerBench&) {},
     kWrongModelMessage, MessageBoxStyle::IconError, false, true},
    {"NumberedDatabaseForADeviceOfUnknownModel",
     [] { return BuildDatabaseOnlyFile(Db(DatabaseKind::Numbered)); },
     [](WorkerBench& w) { w.state.m_deviceModelCode = 0; }, kInvalidDbMessage,
     MessageBoxStyle::IconError, false, true},
    // A database that cannot hold its own tail is refused before anything is read or sent.
    {"DatabaseOnlyFileShorterThanItsTail", [] { return testing::B("1234LRDB"); },
     [](WorkerBench&) {}, kDownloadFailedMessage, MessageBoxStyle::IconError, false},
    {"DescriptorLengthShorterThanATail",
     [] {
         PackageContents contents = K4Package();
         // The UI now matches the device as the DSP and GPS do, so the database is the only part
         // left and no image can fail ahead of it.
         contents.ui->version = 5;
         contents.database = Db(DatabaseKind::Dated);
         // The sum below is 2607. A length of 7 written there is too short for a tail, while the
         // file keeps its full size.
         const Bytes file = BuildPackage(contents);
         // The descriptor's length field: 12 + 1024 + 9 + 1024 + 9 + 512 + 9 + 8.
         return Patched(file, 2607, testing::LittleEndian(7, 4));
     },
     [](WorkerBench&) {}, kDownloadFailedMessage, MessageBoxStyle::IconError, false},
    // Lengths that point past the end of the file.
    {"UiImagePastTheEnd",
     [] {
         // The UI length takes the first three bytes, low byte first, and the sound flag the
         // fourth. These bytes read as 0x7FFFFF, or 8388607, in a file of a few thousand bytes.
         return Patched(BuildPackage(K4Package()), 0, {0xFF, 0xFF, 0x7F});
     },
     [](WorkerBench&) {}, kFileIncorrectMessage, MessageBoxStyle::Ok, true},
    {"DspImagePastTheEnd",
     [] {
         PackageContents contents = K4Package();
         // Without the UI and GPS images the DSP is the one part to send, with version 3 against
         // the "2" that the setup gives the device.
         contents.ui.reset();
         contents.gps.reset();
         // Padded to a multiple of 512, 0xFFFFFF00 becomes 0x100000000, which 32 bits cannot hold.
         // The case expects the file to be refused and not a length that wrapped round to zero.
         return Patched(BuildPackage(contents), 4, testing::LittleEndian(0xFFFFFF00, 4));
     },
     [](WorkerBench& w) { w.state.m_deviceDspVersion = "2"; }, kFileIncorrectMessage,
     MessageBoxStyle::Ok, true},
};

class DownloadWorkerFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(DownloadWorkerFailureTest, ShowsOneMessageAndGivesTheWindowBack) {
    const FailureCase& c = GetParam();
    WorkerBench w;
    w.Use(c.file());
    // Comes after Use because a case may delete the file that Use has just written and inspected.
    c.setUp(w);

    w.Run();

    const RecordingView::Call message = w.Message();
    EXPECT_EQ(message.text, c.message);
    EXPECT_EQ(message.style, c.style);
    EXPECT_EQ(w.EnabledBeforeMessage(), c.enabledBeforeMessage);
    EXPECT_EQ(!w.bench.serial.Calls().empty(), c.deviceContacted);
    EXPECT_EQ(w.state.m_downloadCompleted, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadWorkerFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(DownloadWorker, FailureTextIs140Characters) {
    EXPECT_EQ(kDownloadFailedMessage.size(), 140U);
}

// The three versions match the device, so no part is sent. The run still ends as a success, with
// its message, the completed flag and a click that has the versions read again.
TEST(DownloadWorker, NothingToSendIsACompletedDownload) {
    WorkerBench w;
    PackageContents contents = K4Package();
    contents.ui->version = 5;
    w.Use(BuildPackage(contents));
    bool clicked = false;
    w.bench.view.OnClickReadVersion([&] { clicked = true; });

    w.Run();

    EXPECT_EQ(w.Message().text, kDownloadCompletedMessage);
    EXPECT_EQ(w.Message().style, MessageBoxStyle::Ok);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(w.state.m_downloadCompleted, 1);
    // With no packets to count, the bar gets a range of 1 and stands at 1, so it shows as full.
    EXPECT_EQ(w.bench.view.ProgressUpper(), 1U);
    EXPECT_EQ(w.bench.view.ProgressPos(), 1U);
    EXPECT_TRUE(w.bench.serial.Calls().empty());
}

// With m_autoConnect set, the run queries the device itself instead of clicking the button. The
// failed query turns the model code from K4 into kModelNotRead, but the download still counts as
// completed.
TEST(DownloadWorker, WithAutoConnectTheVersionsAreReadOnTheWorkerThread) {
    WorkerBench w;
    PackageContents contents = K4Package();
    contents.ui->version = 5;
    w.Use(BuildPackage(contents));
    w.state.m_autoConnect = 1;
    bool clicked = false;
    w.bench.view.OnClickReadVersion([&] { clicked = true; });

    w.Run();

    EXPECT_FALSE(clicked);
    // The query found no device.
    EXPECT_EQ(w.bench.view.Text(ControlId::ConnectionStatus), "Disconnected!");
    EXPECT_EQ(w.state.m_deviceModelCode, kModelNotRead);
    EXPECT_EQ(w.state.m_downloadCompleted, 1);
}

// Files that the usual package layout reads the same way, but whose header is not 24 bytes as
// read: their UI trailer is found where the layout puts it.
TEST(DownloadWorker, FindsTheUiTrailerBehindAnyHeader) {
    WorkerBench w;
    PackageContents contents = K4Package();
    contents.ui->version = 5;
    Bytes file = BuildPackage(contents);
    file[3] = 1;  // sound flag without "SNDD": five more bytes are read, the header stays 12
    w.Use(file);

    w.Run();

    // Success depends on reading the UI trailer at 12 + 1024: the version 5 found there is what
    // lets the run skip the image.
    EXPECT_EQ(w.Message().text, kDownloadCompletedMessage);
}

// A plan beyond 16 bits: the range is passed whole. The image itself is not there, so the run
// ends in "File incorrect!" before any allocation.
TEST(DownloadWorker, ProgressRangeIsNotCutTo16Bits) {
    WorkerBench w;
    PackageContents contents = K4Package();
    contents.ui.reset();
    contents.gps.reset();
    // This is 51199999, one short of a multiple of 512, so padding adds a single byte.
    constexpr uint32_t kDspLength = 100000 * 512 - 1;
    w.Use(Patched(BuildPackage(contents), 4, testing::LittleEndian(kDspLength, 4)));
    w.state.m_deviceDspVersion = "2";

    w.Run();

    // 51200009 / 512 gives 100000: the 1 is the padding and the 9 the trailer, which fills no
    // packet and is dropped by the division.
    const uint32_t packets = (kDspLength + 1 + 9) / 512;
    // 100000 / 90 is 1111, times 10 is 11110, and 11110 % 256 leaves 102. The range looked for is
    // 102 + 100000 + 10 = 100112, which 16 bits would cut to 34576.
    const uint32_t allowance = packets / 90 * 10 % 256;
    bool rangeSeen = false;
    for (const auto& call : w.bench.view.Calls()) {
        rangeSeen = rangeSeen || (call.kind == RecordingView::Kind::ProgressRange &&
                                  call.number == allowance + packets + 10);
    }
    EXPECT_TRUE(rangeSeen);
    EXPECT_EQ(w.bench.view.Text(ControlId::CurrentImageLabel), "DSP");
}

// An image whose memory copy is larger than memory can address (on a 32-bit build; the limit is
// lowered here) fails the run for want of memory, and never reads as a success.
TEST(DownloadWorker, ImageCopyBeyondMemoryFailsTheRun) {
    WorkerBench w;
    const Bytes file = BuildPackage(K4Package());
    w.Use(file);
    w.state.m_deviceUiVersion = "6";  // the device has the package's UI image: the DSP goes first
    w.state.m_deviceDspVersion = "2";
    bool clicked = false;
    w.bench.view.OnClickReadVersion([&] { clicked = true; });
    MemoryBytes package(file);

    // Enters below DownloadWorker to pass a memory limit of its own. One packet of 512 bytes is
    // less than the 1024 padded bytes of the DSP image.
    const DownloadResult result =
        w.Checked(DownloadPackageBytes(w.state, package, kImagePacketSize));

    EXPECT_EQ(result.end, DownloadEnd::Failed);
    EXPECT_EQ(result.fault, DownloadFault::OutOfMemory);
    EXPECT_EQ(result.part, DownloadPart::Dsp);
    EXPECT_EQ(ReasonOf(result, ""), "there is not enough memory for a copy of the DSP image");
    EXPECT_EQ(w.Message().text, kDownloadFailedMessage);
    EXPECT_FALSE(clicked);
    EXPECT_EQ(w.state.m_downloadCompleted, 0);
    // The copy is refused before the port is used, so the device is never left in the middle of a
    // transfer.
    EXPECT_TRUE(w.bench.serial.Calls().empty());
}

struct SentCase {
    const char* name;
    std::function<Bytes()> file;
    std::function<void(WorkerBench&)> setUp;
    // In the order of sending, and empty when no transfer began.
    std::vector<DownloadPart> parts;
};

// A part counts once its transfer began, whatever became of it; a part that the file or the
// rules stop before its transfer does not.
const SentCase kSentCases[] = {
    {"AbortedTransferCounts",
     [] { return BuildPackage(K4Package()); },
     [](WorkerBench&) {},
     {DownloadPart::Ui}},
    {"IncorrectTrailerStopsBeforeTheTransfer",
     [] {
         PackageContents contents = K4Package();
         contents.ui.reset();
         contents.gps.reset();
         return Patched(BuildPackage(contents), 4, testing::LittleEndian(0xFFFFFF00, 4));
     },
     [](WorkerBench& w) { w.state.m_deviceDspVersion = "2"; },
     {}},
    {"RefusedModelSendsNothing",
     [] { return BuildPackage(K4Package()); },
     [](WorkerBench& w) { w.state.m_deviceModelCode = kModelNotRead; },
     {}},
    {"DatabaseOnlyFile",
     [] { return BuildDatabaseOnlyFile(Db(DatabaseKind::Dated)); },
     [](WorkerBench&) {},
     {DownloadPart::Database}},
    {"DatabaseOfTheWrongKind",
     [] { return BuildDatabaseOnlyFile(Db(DatabaseKind::Numbered)); },
     [](WorkerBench&) {},
     {}},
};

class SentPartsTest : public ::testing::TestWithParam<SentCase> {};

// The database of the wrong kind is the telling case: the failure table shows that the port is
// used for it, yet no part counts, because the refusal comes before the transfer.
TEST_P(SentPartsTest, NameEachPartWhoseTransferBegan) {
    const SentCase& c = GetParam();
    WorkerBench w;
    w.Use(c.file());
    c.setUp(w);

    const DownloadResult result = w.Run();

    EXPECT_EQ(result.sent, c.parts);
}

// The database's label shows as its transfer begins, as every other part's does.
TEST(DownloadWorker, ShowsTheDatabaseLabelAsItsTransferBegins) {
    WorkerBench w;
    w.Use(BuildDatabaseOnlyFile(Db(DatabaseKind::Dated)));
    w.Run();
    const auto& calls = w.bench.view.Calls();
    const RecordingView::Call label{RecordingView::Kind::Text, ControlId::CurrentImageLabel,
                                    "GPS DB"};
    // Searches the whole record and not the label's last text, since the label may change again
    // before the run is over.
    EXPECT_NE(std::find(calls.begin(), calls.end(), label), calls.end());
}

// What the run returns says how it ended and why, and the window's message is made from it.
struct ResultCase {
    const char* name;
    std::function<Bytes()> file;
    std::function<void(WorkerBench&)> setUp;
    DownloadEnd end;
    // Pass unless the run was refused. A refusal in turn has the fault None, so one of the two
    // fields carries the reason.
    ModelCheck refusal;
    DownloadFault fault;
    // Empty when the run ended outside the sending of a part, as with a refusal or a database of
    // the wrong kind.
    std::optional<DownloadPart> part;
    DeviceAct act;
};

const ResultCase kResultCases[] = {
    {"VersionsNotRead", [] { return BuildPackage(K4Package()); },
     [](WorkerBench& w) { w.state.m_deviceModelCode = kModelNotRead; }, DownloadEnd::Refused,
     ModelCheck::VersionsNotRead, DownloadFault::None, std::nullopt, DeviceAct::None},
    {"NoDeviceForTheFirstImage", [] { return BuildPackage(K4Package()); }, [](WorkerBench&) {},
     DownloadEnd::Failed, ModelCheck::Pass, DownloadFault::Transfer, DownloadPart::Ui,
     DeviceAct::NotFound},
    {"DatabaseOfTheWrongKind", [] { return BuildDatabaseOnlyFile(Db(DatabaseKind::Numbered)); },
     [](WorkerBench&) {}, DownloadEnd::Failed, ModelCheck::Pass, DownloadFault::DbWrongModel,
     std::nullopt, DeviceAct::None},
};

class DownloadResultTest : public ::testing::TestWithParam<ResultCase> {};

TEST_P(DownloadResultTest, TellsHowTheRunEndedAndWhy) {
    const ResultCase& c = GetParam();
    WorkerBench w;
    w.Use(c.file());
    c.setUp(w);

    const DownloadResult result = w.Run();

    EXPECT_EQ(result.end, c.end);
    EXPECT_EQ(result.refusal, c.refusal);
    EXPECT_EQ(result.fault, c.fault);
    EXPECT_EQ(result.part, c.part);
    EXPECT_EQ(result.upload.act, c.act);
    // Ties the box to the result, so that a message chosen anywhere else in the run would fail
    // here.
    EXPECT_EQ(w.Message().text, WindowMessageOf(result).text);
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadResultTest, ::testing::ValuesIn(kResultCases),
                         [](const auto& p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(Cases, SentPartsTest, ::testing::ValuesIn(kSentCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A stop ends the run quietly: no message box, no "END", the window given back (Run checks) and
// the result naming the part that was cut short.
TEST(DownloadWorker, StopBeforeTheRunSendsNothing) {
    WorkerBench w;
    w.Use(BuildPackage(K4Package()));
    // A device does announce itself this time, so the missing writes are due to the stop and not
    // to a missing device.
    w.bench.device.announce = {kDeviceAnnounceByte};
    platform::StopRequest stop;
    stop.Raise();
    // The stop reaches the worker through the port. It is passed by pointer, so it must stay alive
    // until the run has ended.
    w.state.m_port.SetStopRequest(&stop);

    const DownloadResult result = w.Run();

    EXPECT_EQ(result.end, DownloadEnd::Interrupted);
    EXPECT_EQ(result.part, std::nullopt);
    EXPECT_TRUE(result.sent.empty());
    EXPECT_TRUE(w.bench.serial.CallsOf(testing::SerialCall::Kind::Write).empty());
    EXPECT_TRUE(w.bench.view.Messages().empty());
}

TEST(DownloadWorker, StopDuringAnImageEndsAfterTheAnswerWithoutEnd) {
    using testing::B;
    using testing::Step;
    using testing::operator+;
    WorkerBench w;
    w.Use(BuildPackage(K4Package()));
    w.bench.device.announce = {kDeviceAnnounceByte};
    // (1024 + 9) / 512 gives 2 packets, as the trailer's 9 bytes do not fill a third.
    const auto packets =
        static_cast<uint32_t>((PaddedLength(700) + kImageTrailerSize) / kImagePacketSize);
    const Bytes count = Bytes{0, 0} + testing::LittleEndian(packets, 2);
    const Bytes firstNumber = {0, 0};
    w.bench.device.script = {Step(B("SYN"), B("SYN")),
                             Step(B("UWS"), B("REN")),
                             Step(testing::kAckByte, B("RDY")),
                             Step(count, count),
                             Step(testing::kAckByte, testing::kAckByte),
                             Step(firstNumber, testing::kAckByte)};
    platform::StopRequest stop;
    w.state.m_port.SetStopRequest(&stop);
    w.bench.device.onWrite = [&stop, &firstNumber](testing::ScriptedPort&,
                                                   std::span<const uint8_t> bytes) {
        // The whole write is compared, lengths included. The count also begins with two zero bytes
        // but is four bytes long, so it does not raise the stop.
        if (std::equal(bytes.begin(), bytes.end(), firstNumber.begin(), firstNumber.end())) {
            stop.Raise();
        }
    };

    const DownloadResult result = w.Run();

    EXPECT_EQ(result.end, DownloadEnd::Interrupted);
    EXPECT_EQ(result.part, DownloadPart::Ui);
    EXPECT_EQ(result.sent, std::vector<DownloadPart>{DownloadPart::Ui});
    // The first number was answered with an ACK, yet neither packet data nor "END" follows it.
    EXPECT_EQ(w.bench.Sent(),
              B("SYN") + B("UWS") + testing::kAckByte + count + testing::kAckByte + firstNumber);
    EXPECT_TRUE(w.bench.view.Messages().empty());
    EXPECT_EQ(w.bench.view.Text(ControlId::CurrentImageLabel), "");
}

}  // namespace
}  // namespace vantel
