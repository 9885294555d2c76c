// The whole download against the simulated device on a real pseudo-terminal: the versions read,
// the file inspected and the worker run, as "Start Download" does with auto connect off.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "download/database_upload.h"
#include "download/download_worker.h"
#include "download/part_decisions.h"
#include "download/upload_protocol.h"
#include "firmware/bit_pairs.h"
#include "firmware/byte_order.h"
#include "firmware/inspection.h"
#include "firmware/package_builder.h"
#include "firmware/package_layout.h"
#include "firmware/version_display.h"
#include "protocol/version_query.h"
#include "sim/sim_device.h"
#include "testkit/bytes.h"
#include "testkit/recording_view.h"
#include "testkit/temp_dir.h"

namespace vantel {
namespace {

using testing::Bytes;

// The two dates must differ: for a K4 the database is sent when they do and skipped when they are
// equal.
constexpr uint32_t kPackageDbDate = 20150101;
constexpr uint32_t kDeviceDbDate = 20140312;

// A K4 package with every part, each a version ahead of kOldDevice.
PackageContents FullPackage(uint8_t model = kModelK4) {
    PackageContents contents;
    contents.model = model;
    contents.ui = ImagePart{testing::Pattern(700, 1), 2};
    contents.dsp = ImagePart{testing::Pattern(1500, 2), 2};
    contents.gps = ImagePart{testing::Pattern(600, 3), 2};
    contents.sound = SoundPart{testing::Pattern(3000, 4), 2};
    DatabasePart database;
    // 1000 bytes make seven packets of 128 bytes; the last 104 are not sent, so the device must
    // end up with 896.
    database.data = testing::Pattern(1000, 5);
    database.version = kPackageDbDate;
    database.word = 0x0BEE;
    contents.database = database;
    return contents;
}

sim::DeviceConfig OldDevice() {
    sim::DeviceConfig config;
    config.modelCode = kModelK4;
    config.uiVersion = 1;
    config.dspVersion = 1;
    config.gpsVersion = 1;
    config.database = kDeviceDbDate;
    config.soundVersion = 1;
    return config;
}

// The same device holding everything of FullPackage but its DSP image.
sim::DeviceConfig AlmostCurrentDevice() {
    sim::DeviceConfig config = OldDevice();
    config.uiVersion = 2;
    config.gpsVersion = 2;
    config.database = kPackageDbDate;
    config.soundVersion = 2;
    return config;
}

// The extension made 16 bytes long: four more bytes before the sound length, which moves with
// them to offset 24.
Bytes WithLongerExtension(Bytes package) {
    package[16] = 16;
    package.insert(package.begin() + 17, {0xA1, 0xA2, 0xA3, 0xA4});
    return package;
}

// What the device must hold after receiving every part of the package: the images' packets as
// they lie in the file, the sound data and the database regrouped.
struct ExpectedParts {
    Bytes ui, dsp, gps, sound, database;
    // Compared with the count the host announced, apart from the data itself.
    uint16_t dbPackets = 0;
};

// Works the expected bytes out from the file's own header, not from what the inspection stored, so
// a length misread there shows as a difference. The file must hold a database: its descriptor is
// read without a check.
ExpectedParts Expect(const Bytes& file) {
    PackageLayout layout;
    const PackageHeader header = ParsePackageHeader(std::span(file).first<kPackageHeaderSize>());
    layout.imageLengths = header.imageLengths;
    if (header.soundFlag == kSoundFlagExtended) {
        // The extension's length byte decides where the header ends, and the sound length is the
        // header's last four bytes. This keeps the expectation right for the case with the longer
        // extension.
        layout.headerLength = static_cast<uint8_t>(kPackageHeaderSize + file[16]);
        layout.soundLength = LoadLittleEndian(std::span(file).subspan(layout.headerLength - 4, 4));
    }
    const auto slice = [&file](uint64_t from, uint64_t size) {
        return Bytes(file.begin() + static_cast<ptrdiff_t>(from),
                     file.begin() + static_cast<ptrdiff_t>(from + size));
    };
    ExpectedParts expected;
    // Indexed by ImageSection, so the order must follow the values of that enumeration.
    Bytes* images[] = {&expected.ui, &expected.dsp, &expected.gps};
    for (const ImageSection section : kImageSections) {
        const uint32_t length = layout.imageLengths[static_cast<size_t>(section)];
        // An image of length 0 is not in the package and stays empty. The others are taken with
        // their padding, since the device receives whole packets.
        if (length != 0) {
            *images[static_cast<size_t>(section)] =
                slice(layout.ImageOffset(section), PaddedLength(length));
        }
    }
    // The division comes first, so a partial last sound packet is dropped.
    expected.sound = slice(layout.SoundOffset(), layout.soundLength / kSoundPacketSize * 1024);
    RegroupBitPairs(expected.sound.data(), expected.sound.size(), kSoundRegroupConstant);
    const uint64_t descriptor = layout.DbDescriptorOffset();
    const uint32_t dbLength = LoadLittleEndian(std::span(file).subspan(descriptor + 8, 4));
    expected.dbPackets = static_cast<uint16_t>(DbPacketCount(dbLength));
    expected.database = slice(DbDataOffset(descriptor), uint64_t{expected.dbPackets} * 128);
    RegroupBitPairs(expected.database.data(), expected.database.size(), kDatedDbRegroupConstant);
    return expected;
}

struct SimCase {
    const char* name;
    // The builders run inside the test, not while the table is set up. std::function is needed
    // because NoiseBeforePacketAcks makes a lambda that captures its exchange, which a plain
    // function pointer could not hold.
    std::function<sim::DeviceConfig()> device;
    std::function<Bytes()> file;
    std::string_view result;
    std::vector<std::string> sent;  // the parts the device received, in download order
    bool recovery = false;
    bool checkBytes = false;  // compare every received byte with the package
};

sim::Fault FaultAt(sim::Step step, sim::Action action, const char* exchange, int times = 1,
                   int skip = 0) {
    // In the Fault, times and skip stand before exchange; in the parameters they come after it,
    // because defaults must be last. The fault lets skip steps pass and then acts times times: 4
    // and 1 let the first packet through and refuse the next four answers.
    return {step, action, times, skip, exchange};
}

// Noise before three of the exchange's packet ACKs makes answers that the host and the device
// both take for a refusal; what is left of each on the line must not answer the packet sent
// again, so every part still arrives intact.
SimCase NoiseBeforePacketAcks(const char* name, const char* exchange) {
    return {
        name,
        [exchange] {
            sim::DeviceConfig config = OldDevice();
            // Three stays below the four refusals that FourRejectedPacketsAreForgiven gets
            // through, so the part must still arrive.
            config.faults = {FaultAt(sim::Step::PacketAck, sim::Action::NoiseFirst, exchange, 3)};
            return config;
        },
        [] { return BuildPackage(FullPackage()); },
        kDownloadCompletedMessage,
        {"UI", "DSP", "GPS", "Sound data", "GPS DB"},
        false,
        true};
}

// A row that stops after the list of parts runs without recovery and without the byte comparison.
// Against AlmostCurrentDevice the DSP image is the one part that differs, so a further part in the
// list comes from what the row changes.
const SimCase kSimCases[] = {
    {"FullPackageArrivesIntact",
     OldDevice,
     [] { return BuildPackage(FullPackage()); },
     kDownloadCompletedMessage,
     {"UI", "DSP", "GPS", "Sound data", "GPS DB"},
     false,
     true},
    {"PartsTheDeviceHasAreSkipped",
     AlmostCurrentDevice,
     [] { return BuildPackage(FullPackage()); },
     kDownloadCompletedMessage,
     {"DSP"}},
    {"RecoverySendsEveryPart",
     AlmostCurrentDevice,
     [] { return BuildPackage(FullPackage()); },
     kDownloadCompletedMessage,
     {"UI", "DSP", "GPS", "Sound data", "GPS DB"},
     true,
     true},
    {"ExtensionOfAnotherLengthIsReadAsTheInspectionReadsIt",
     OldDevice,
     [] { return WithLongerExtension(BuildPackage(FullPackage())); },
     kDownloadCompletedMessage,
     {"UI", "DSP", "GPS", "Sound data", "GPS DB"},
     false,
     true},
    {"UnreadDspSendsTheUiImageToo",
     [] {
         sim::DeviceConfig config = AlmostCurrentDevice();
         // 0 counts as a version not read. ForgetUiVersionOfIncompleteDevice then drops the UI
         // version too, so the UI image goes although device and package are both at 2.
         config.dspVersion = 0;
         return config;
     },
     [] { return BuildPackage(FullPackage()); },
     kDownloadCompletedMessage,
     {"UI", "DSP"}},
    {"GpsStartAnsweredWithM0At",
     [] {
         sim::DeviceConfig config = AlmostCurrentDevice();
         config.gpsVersion = 1;
         config.gpsAlternateAnswer = true;
         return config;
     },
     [] { return BuildPackage(FullPackage()); },
     kDownloadCompletedMessage,
     {"DSP", "GPS"}},
    {"FourRejectedPacketsAreForgiven",
     [] {
         sim::DeviceConfig config = AlmostCurrentDevice();
         // The first packet passes and the second is refused four times; its fifth sending is
         // accepted.
         config.faults = {FaultAt(sim::Step::PacketAck, sim::Action::Nak, "DSW", 4, 1)};
         return config;
     },
     [] { return BuildPackage(FullPackage()); },
     kDownloadCompletedMessage,
     {"DSP"}},
    {"UnacknowledgedEndOfTheLastPartFails",
     [] {
         sim::DeviceConfig config = AlmostCurrentDevice();
         // The DSP image is the last part sent here, so nothing follows that could still complete
         // the run.
         config.faults = {FaultAt(sim::Step::EndAck, sim::Action::Silence, "DSW")};
         return config;
     },
     [] { return BuildPackage(FullPackage()); },
     kDownloadFailedMessage,
     {"DSP"}},
    {"UnacknowledgedEndOfAnEarlierPartDoesNot",
     [] {
         sim::DeviceConfig config = AlmostCurrentDevice();
         // An older UI version puts the UI image before the DSP image, so the refused "END"
         // belongs to a part with another one after it, and the run still completes.
         config.uiVersion = 1;
         config.faults = {FaultAt(sim::Step::EndAck, sim::Action::Nak, "UWS")};
         return config;
     },
     [] { return BuildPackage(FullPackage()); },
     kDownloadCompletedMessage,
     {"UI", "DSP"}},
    {"DeviceVanishingMidImageStopsTheRun",
     [] {
         sim::DeviceConfig config = OldDevice();
         // The device goes away at the answer to the second packet. The UI image counts as
         // received because its packets were announced, and none of the four later parts is begun.
         config.faults = {FaultAt(sim::Step::PacketAck, sim::Action::Unplug, "UWS", 1, 1)};
         return config;
     },
     [] { return BuildPackage(FullPackage()); },
     kDownloadFailedMessage,
     {"UI"}},
    NoiseBeforePacketAcks("NoiseBeforeImagePacketAcksIsARefusal", "UWS"),
    NoiseBeforePacketAcks("NoiseBeforeDatabasePacketAcksIsARefusal", "DBW"),
    {"K2GetsItsImagesButNoDatabase",
     [] {
         sim::DeviceConfig config = OldDevice();
         config.modelCode = kModelK2;
         return config;
     },
     [] {
         PackageContents contents = FullPackage(kModelK2);
         // A K2 is refused a GPS image, so without it the run gets as far as the database, which
         // is refused after both images have gone.
         contents.gps.reset();
         contents.sound.reset();
         return BuildPackage(contents);
     },
     kWrongModelMessage,
     {"UI", "DSP"}},
    {"DatabaseOnlyFile",
     OldDevice,
     [] { return BuildDatabaseOnlyFile(*FullPackage().database); },
     kDownloadCompletedMessage,
     {"GPS DB"}},
};

std::vector<std::string> PartsReceived(const sim::ReceivedData& received) {
    // The order is the download's and the names match those of PartLabels, since the tests compare
    // the result with such lists.
    const std::pair<const char*, const sim::PartUpload*> parts[] = {{"UI", &received.ui},
                                                                    {"DSP", &received.dsp},
                                                                    {"GPS", &received.gps},
                                                                    {"Sound data", &received.sound},
                                                                    {"GPS DB", &received.database}};
    std::vector<std::string> names;
    for (const auto& [name, part] : parts) {
        // An announced part counts even if none of its data arrived, so a transfer that broke off
        // is listed too.
        if (part->announcedPackets != 0 || !part->data.empty()) {
            names.emplace_back(name);
        }
    }
    return names;
}

// Where every case starts, as "Start Download" finds things: the device's versions read through
// the window's state and the package inspected.
struct ReadyToDownload {
    ReadyToDownload(const sim::DeviceConfig& config, bool recovery, const Bytes& file)
        : device(sim::SimDevice::Start(config)) {
        // The ASSERT macros of gtest cannot be used in a constructor, so device stays null and the
        // tests check it before they use the state.
        if (device == nullptr) {
            return;
        }
        // The order counts: the port must be set before the versions are read, and the versions
        // must be read before the last call judges whether they are incomplete.
        state.m_port.SetPortOverride({device->PortPath()});
        view.SetChecked(ControlId::RecoveryMode, recovery);
        ReadDeviceVersions(state);
        state.m_filePath = dir.Write("package.bin", file);
        InspectPackageFile(state, false);
        ForgetUiVersionOfIncompleteDevice(state);
    }

    // Members are destroyed in reverse order: state goes first, while the view it refers to and
    // the device at the other end of its port still exist.
    std::unique_ptr<sim::SimDevice> device;
    testing::TempDir dir;
    testing::RecordingView view;
    CQuillonState state{view};
};

class DownloadSimTest : public ::testing::TestWithParam<SimCase> {};

TEST_P(DownloadSimTest, SendsWhatTheDeviceLacks) {
    const SimCase& c = GetParam();
    const Bytes file = c.file();
    ReadyToDownload ready(c.device(), c.recovery, file);
    ASSERT_NE(ready.device, nullptr);
    testing::RecordingView& view = ready.view;
    CQuillonState& state = ready.state;
    // Reading the versions and inspecting the file may leave messages; after this the last message
    // is the worker's.
    view.Clear();
    DownloadWorker(state);

    ASSERT_FALSE(view.Messages().empty());
    EXPECT_EQ(view.Messages().back(), c.result);
    const sim::ReceivedData received = ready.device->Received();
    EXPECT_EQ(PartsReceived(received), c.sent);
    if (c.checkBytes) {
        const ExpectedParts expected = Expect(file);
        EXPECT_EQ(received.ui.data, expected.ui);
        EXPECT_EQ(received.dsp.data, expected.dsp);
        EXPECT_EQ(received.gps.data, expected.gps);
        EXPECT_EQ(received.sound.data, expected.sound);
        EXPECT_EQ(received.database.data, expected.database);
        EXPECT_EQ(received.databaseHeader.word, 0x0BEE);
        EXPECT_EQ(received.databaseHeader.version, kPackageDbDate);
        EXPECT_EQ(received.databaseHeader.count, expected.dbPackets);
    }
    // Checked for the failed runs as well: the worker must reset the flag and close the port there
    // too.
    EXPECT_EQ(state.m_downloading, 0);
    EXPECT_FALSE(state.m_port.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadSimTest, ::testing::ValuesIn(kSimCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The rules' table, one case per row: for each, the parts the dry run's decisions name are the
// parts the download then sends to the same device, and the plan refuses when the download does.
struct RuleCase {
    const char* name;
    std::function<sim::DeviceConfig()> device;
    std::function<Bytes()> file;
    bool recovery = false;
};

sim::DeviceConfig OldDeviceOfModel(uint8_t model) {
    sim::DeviceConfig config = OldDevice();
    config.modelCode = model;
    return config;
}

PackageContents WithNumberedDatabase(PackageContents contents) {
    // The contents must hold a database; the optional is accessed without a check.
    contents.database->kind = DatabaseKind::Numbered;
    contents.database->version = 42;
    return contents;
}

PackageContents WithoutGps(PackageContents contents) {
    contents.gps.reset();
    return contents;
}

// The rows give no expected parts: the test sets the plan against the download, and a row passes
// when the two agree. They cover equal versions, recovery, refusals by model and by database kind,
// and files without parts.
const RuleCase kRuleCases[] = {
    {"EveryPartDiffers", OldDevice, [] { return BuildPackage(FullPackage()); }},
    {"OnlyTheDspImageDiffers", AlmostCurrentDevice, [] { return BuildPackage(FullPackage()); }},
    {"RecoverySendsEveryPart", AlmostCurrentDevice, [] { return BuildPackage(FullPackage()); },
     true},
    // The device's UI version is not trusted without its DSP version: the UI image goes too.
    {"UnreadDspSendsTheUiImageToo",
     [] {
         sim::DeviceConfig config = AlmostCurrentDevice();
         config.dspVersion = 0;
         return config;
     },
     [] { return BuildPackage(FullPackage()); }},
    {"WrongModelSendsNothing", OldDevice, [] { return BuildPackage(FullPackage(kModelK9)); }},
    {"K2HasNoGps", [] { return OldDeviceOfModel(kModelK2); },
     [] { return BuildPackage(FullPackage(kModelK2)); }},
    {"K2TakesNoDatabase", [] { return OldDeviceOfModel(kModelK2); },
     [] { return BuildPackage(WithoutGps(FullPackage(kModelK2))); }},
    {"K4TakesNoNumberedDatabase", OldDevice,
     [] { return BuildPackage(WithNumberedDatabase(FullPackage())); }},
    {"K8TakesANumberedDatabase", [] { return OldDeviceOfModel(kModelK9Velo); },
     [] { return BuildPackage(WithNumberedDatabase(FullPackage(kModelK9Velo))); }},
    {"UnknownModelTakesADatedDatabaseWithoutComparing",
     [] {
         sim::DeviceConfig config = AlmostCurrentDevice();
         // The device has the package's very date, so the database would be skipped if its version
         // were compared.
         config.modelCode = 0;
         return config;
     },
     [] { return BuildPackage(FullPackage(kModelK4)); }},
    {"UnknownModelRefusesANumberedDatabase", [] { return OldDeviceOfModel(0); },
     [] { return BuildPackage(WithNumberedDatabase(FullPackage(kModelK4))); }},
    // Both hold no part; the shorter is too short for a package.
    {"PackageOf26Bytes", OldDevice, [] { return Bytes(26, 0); }},
    {"PackageOf27Bytes", OldDevice, [] { return Bytes(27, 0); }},
};

class DryRunAgreesTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(DryRunAgreesTest, NamesThePartsTheDownloadSends) {
    const RuleCase& c = GetParam();
    const Bytes file = c.file();
    ReadyToDownload ready(c.device(), c.recovery, file);
    ASSERT_NE(ready.device, nullptr);
    CQuillonState& state = ready.state;

    // The plan is made first, from the state as the preparation left it; the download then runs on
    // that same state.
    const PartPlan plan = DecideParts(state, file.size(), c.recovery);
    std::vector<DownloadPart> named;
    for (const PartDecision& part : plan.parts) {
        if (part.choice.send) {
            named.push_back(part.part);
        }
    }
    state.m_port.ClosePort();
    const DownloadResult result = DownloadWorker(state);

    // The vectors compare element by element, so the order of the parts must agree too.
    EXPECT_EQ(named, result.sent);
    // The worker's own list is checked against what the simulated device recorded, so a part
    // merely claimed as sent is found.
    EXPECT_EQ(PartsReceived(ready.device->Received()), PartLabels(result.sent));
    // No transfer fails here: whatever stops the download is a refusal.
    EXPECT_EQ(PlanRefuses(plan), result.end != DownloadEnd::Completed) << ReasonOf(result, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, DryRunAgreesTest, ::testing::ValuesIn(kRuleCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vantel
