/*
 * Checks what InspectPackageFile makes of correct, damaged and unreadable files: its verdict, the
 * texts and messages on the view, and the fields it leaves in the state. The helpers build correct
 * packages and then overwrite, cut or extend their bytes, finding the places through the layout
 * computed from the built header. The fixture writes the result to a temporary folder, and a test
 * puts that path in state.m_filePath before inspecting. A table covers verdicts and texts; the
 * later tests cover recorded fields, the order of view calls and files that cannot be opened or
 * are too long.
 */
#include "firmware/inspection.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "firmware/byte_order.h"
#include "firmware/package_builder.h"
#include "firmware/package_layout.h"
#include "testkit/recording_view.h"
#include "testkit/temp_dir.h"

namespace vantel {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::RecordingView;

ImagePart Image(uint16_t version, size_t size = 100) {
    return {Bytes(size, 0x11), version};
}

DatabasePart Database(DatabaseKind kind, uint32_t version) {
    return {Bytes(256, 0x22), kind, version, 1};
}

// Contents that the builder's own check objects to fail the test here, not later as a puzzling
// verdict. EXPECT is used because ASSERT cannot stand in a function that returns a value.
Bytes Package(const PackageContents& contents) {
    EXPECT_EQ(PackageContentsProblem(contents), "");
    return BuildPackage(contents);
}

// The three sizes and versions all differ, so a mix-up between the images shows. The ui image is
// the Main section and the gps image the Sub section.
PackageContents ThreeImages(uint8_t model = kModelK4) {
    PackageContents contents;
    contents.model = model;
    contents.ui = Image(5, 1000);
    contents.dsp = Image(42, 1024);
    contents.gps = Image(2, 512);
    return contents;
}

// Where the builder put the parts of a package (usual sound extension).
PackageLayout LayoutOfBuilt(const Bytes& bytes) {
    // The bytes must hold at least a whole header, since first does not check the length.
    const PackageHeader header = ParsePackageHeader(std::span(bytes).first<kPackageHeaderSize>());
    PackageLayout layout{kPackageHeaderSize, header.imageLengths, 0};
    if (header.soundFlag == kSoundFlagExtended) {
        layout.headerLength = kPackageHeaderSize + kUsualSoundExtensionLength;
        // With sound data the header grows by the extension, and bytes 20 to 23 hold the sound
        // length. Without it the sound length stays 0.
        layout.soundLength = LoadLittleEndian(std::span(bytes).subspan(20, 4));
    }
    return layout;
}

// Works on a copy, so one built package can serve several cases. It overwrites in place and never
// grows the file: offset plus the new bytes must stay within it.
Bytes Patched(Bytes bytes, uint64_t offset, const Bytes& with) {
    std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return bytes;
}

// In a trailer the name follows two bytes of version and four of tag, hence the 6. The names used
// have three letters.
Bytes WithSection(const Bytes& bytes, ImageSection image, std::string_view name) {
    return Patched(bytes, LayoutOfBuilt(bytes).TrailerOffset(image) + 6,
                   Bytes(name.begin(), name.end()));
}

Bytes Text(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The shortest form of a database-only file: a four-byte version, low byte first, and the tag,
// with no data before them. Version 123 with DFDB gives 7B 00 00 00 and the four letters.
Bytes DatabaseOnly(uint32_t version, std::string_view tag) {
    Bytes bytes(4, 0);
    StoreLittleEndian(bytes, version);
    bytes.insert(bytes.end(), tag.begin(), tag.end());
    return bytes;
}

// One file with its expected verdict, texts and number of error messages. A file can pass and
// still bring a message, so passed and messages are given separately.
struct Outcome {
    std::string name;
    Bytes file;
    bool passed;
    std::array<std::string, 5> statics;  // model, ui, dsp, gps, db
    size_t messages;
};

// Shown for a refused file, whatever parts it has. kEmpty is for a file that passes but has no
// image or database to show.
const std::array<std::string, 5> kRefused = {"___", "___.", "___.", "___", ",---"};
const std::array<std::string, 5> kEmpty = {"", "000.", "000.", "000", ",000"};
// A numbered version is shown in hundredths, so 123 becomes 1.23 and 5 becomes 0.05.
const std::array<std::string, 5> kDatabaseOnly123 = {"", "000.", "000.", "000", "1.23"};
const std::array<std::string, 5> kDatabaseOnlyInvalid = {"", "000.", "000.", "000", ",---"};

std::vector<Outcome> Outcomes() {
    const Bytes three = Package(ThreeImages());
    PackageContents dated = ThreeImages();
    dated.database = Database(DatabaseKind::Dated, 20140312);
    PackageContents numbered;
    numbered.model = kModelK4Velo;
    numbered.dsp = Image(7);
    numbered.database = Database(DatabaseKind::Numbered, 5);
    PackageContents sound;
    sound.sound = SoundPart{Bytes(40, 0x33), 9};
    const Bytes soundBytes = Package(sound);
    PackageContents bigUi = ThreeImages();
    bigUi.ui = Image(5, 100000);
    const Bytes bigUiBytes = Package(bigUi);
    PackageContents dfdb0 = ThreeImages();
    dfdb0.database = Database(DatabaseKind::Numbered, 0);
    const Bytes datedBytes = Package(dated);
    // The database's tag is the last four bytes before the package end.
    const uint64_t datedTail = datedBytes.size() - kPackageEndSize - 4;
    // The four bytes just before the database data hold its length. The table overwrites them with
    // FF FF 00 00, which is 65535 and far more than the file has.
    const uint64_t datedLg = DbDataOffset(LayoutOfBuilt(datedBytes).DbDescriptorOffset()) - 4;

    // Six bytes that begin like a database descriptor but stop short. The package still passes, as
    // one without a database.
    Bytes descriptorCut = three;
    descriptorCut.insert(descriptorCut.end(), {'G', 'P', 'S', 'D', 0, 0});
    // The last four bytes of a file decide first: ending in DFDB, this counts as a database-only
    // file, and its three images are not shown.
    Bytes endsInTag = three;
    const Bytes tail = DatabaseOnly(123, "DFDB");
    endsInTag.insert(endsInTag.end(), tail.begin(), tail.end());

    // An unfit database version, such as DFDB 0 or 10000 or an LRDB date with month 13, brings a
    // message, but the file passes. An LRDB number that does not have eight digits is refused, as
    // are a wrong trailer, a length past the end of the file and a database-only file under 8
    // bytes. Messages add up: a bad trailer together with an invalid database gives two. An
    // unknown model code costs only the model text.
    return {
        {"three images", three, true, {"K4", "005.", "042.", "002", ",000"}, 0},
        {"dated database", datedBytes, true, {"K4", "005.", "042.", "002", ",2014/03/12"}, 0},
        {"numbered database", Package(numbered), true, {"", "000.", "007.", "000", "0.05"}, 0},
        {"sound data only", soundBytes, true, kEmpty, 0},
        {"12 zero bytes", Bytes(12, 0), true, kEmpty, 0},
        {"model code 2", Package(ThreeImages(2)), true, {"___", "005.", "042.", "002", ",000"}, 0},
        {"database-only DFDB 123", DatabaseOnly(123, "DFDB"), true, kDatabaseOnly123, 0},
        {"database-only DFDB 9999",
         DatabaseOnly(9999, "DFDB"),
         true,
         {"", "000.", "000.", "000", "99.99"},
         0},
        {"database-only DFDB 0", DatabaseOnly(0, "DFDB"), true, kDatabaseOnlyInvalid, 1},
        {"database-only DFDB 10000", DatabaseOnly(10000, "DFDB"), true, kDatabaseOnlyInvalid, 1},
        {"database-only DFDB -1", DatabaseOnly(0xFFFFFFFF, "DFDB"), true, kDatabaseOnlyInvalid, 1},
        {"database-only LRDB invalid date", DatabaseOnly(20141301, "LRDB"), true,
         kDatabaseOnlyInvalid, 1},
        {"database-only LRDB 2114/12/31",
         DatabaseOnly(21141231, "LRDB"),
         true,
         {"", "000.", "000.", "000", ",2114/12/31"},
         0},
        {"database-only LRDB of 7 digits", DatabaseOnly(2014031, "LRDB"), false, kRefused, 1},
        {"database-only LRDB of 9 digits", DatabaseOnly(201403121, "LRDB"), false, kRefused, 1},
        {"package ending in DFDB", endsInTag, true, kDatabaseOnly123, 0},
        {"first trailer named DSP", WithSection(three, ImageSection::Main, "DSP"), false, kRefused,
         1},
        {"SUB trailer named GPS", WithSection(three, ImageSection::Sub, "GPS"), false, kRefused, 1},
        {"DSP trailer of version 0",
         Patched(three, LayoutOfBuilt(three).TrailerOffset(ImageSection::Dsp), {0, 0}), false,
         kRefused, 1},
        {"UI trailer without its tag",
         Patched(three, LayoutOfBuilt(three).TrailerOffset(ImageSection::Main) + 2, Text("DKSV")),
         false, kRefused, 1},
        {"database tail without a tag", Patched(datedBytes, datedTail, Text("XRDB")), false,
         kRefused, 1},
        {"database length past the end", Patched(datedBytes, datedLg, {0xFF, 0xFF, 0, 0}), false,
         kRefused, 1},
        {"descriptor cut short", descriptorCut, true, {"K4", "005.", "042.", "002", ",000"}, 0},
        {"UI image past the end", Bytes(bigUiBytes.begin(), bigUiBytes.begin() + 5000), false,
         kRefused, 1},
        {"sound data past the end", Bytes(soundBytes.begin(), soundBytes.end() - 20), false,
         kRefused, 1},
        {"bad trailer and invalid database", WithSection(Package(dfdb0), ImageSection::Dsp, "DSQ"),
         false, kRefused, 2},
        {"empty file", {}, false, kRefused, 1},
        {"3 bytes", Bytes(3, 0), false, kRefused, 1},
        {"header cut short", Bytes(11, 0), false, kRefused, 1},
        {"database-only file of 4 bytes", Text("DFDB"), false, kRefused, 1},
        {"database-only file of 7 bytes", Patched(Bytes(7, 0), 3, Text("DFDB")), false, kRefused,
         1},
    };
}

class Inspection : public ::testing::Test {
  protected:
    // Each call uses the same name, so a new file takes the place of the one before it in the same
    // test.
    std::string Write(const Bytes& bytes) { return dir_.Write("package.bin", bytes); }

    testing::TempDir dir_;
};

TEST_F(Inspection, OutcomesShowTheirStaticsAndMessages) {
    for (const Outcome& c : Outcomes()) {
        // Names the case in failure messages, since the whole table runs as one test.
        SCOPED_TRACE(c.name);
        RecordingView view;
        // A new view and state for each case keep the texts and fields of one file from reaching
        // the next.
        CQuillonState state(view);
        state.m_filePath = Write(c.file);
        EXPECT_EQ(InspectPackageFile(state, false).Passed(), c.passed);
        const std::array<std::string, 5> shown = {
            view.Text(ControlId::FileModel), view.Text(ControlId::FileUi),
            view.Text(ControlId::FileDsp), view.Text(ControlId::FileGps),
            view.Text(ControlId::FileDb)};
        EXPECT_EQ(shown, c.statics);
        EXPECT_EQ(view.Messages(), std::vector<std::string>(c.messages, "It is not correct file."));
        EXPECT_FALSE(state.m_packageFile.IsOpen());
        // With false as second argument, the file name is not shown.
        EXPECT_FALSE(view.HasText(ControlId::FileName));
    }
}

TEST_F(Inspection, RecordsWhatTheDownloadNeeds) {
    PackageContents contents = ThreeImages(kModelK9);
    contents.sound = SoundPart{Bytes(41, 0x33), 300};
    // A leap day, so the date check has to accept February 29 in 2020.
    contents.database = Database(DatabaseKind::Dated, 20200229);
    RecordingView view;
    CQuillonState state(view);
    state.m_filePath = Write(Package(contents));
    ASSERT_TRUE(InspectPackageFile(state, false).Passed());
    EXPECT_EQ(state.m_fileHasImages, 1);
    EXPECT_EQ(state.m_mainImageLength, 1000u);
    EXPECT_EQ(state.m_dspImageLength, 1024u);
    EXPECT_EQ(state.m_subImageLength, 512u);
    EXPECT_EQ(state.m_packageHeaderLength, 24);
    // The 41 data bytes take up 44 in the package, a multiple of four, and another 12 bytes count
    // as part of the sound data.
    EXPECT_EQ(state.m_soundDataLength, 44u + 12);
    // The recorded length is 12 more than the 256 data bytes, so it is not the size of the data
    // alone.
    EXPECT_EQ(state.m_gpsDbLength, 256u + 12);
    EXPECT_EQ(state.m_fileModelCode, kModelK9);
    EXPECT_EQ(state.m_fileUiVersion.Get(), "5");
    EXPECT_EQ(state.m_fileDspVersion.Get(), "42");
    EXPECT_EQ(state.m_fileGpsVersion.Get(), "2");
    EXPECT_EQ(state.m_fileSoundVersion.Get(), "300");
    EXPECT_EQ(state.m_fileDbVersion.Get(), "20200229");
    EXPECT_EQ(state.m_dbKind, kDbKindDated);
}

TEST_F(Inspection, DatabaseOnlyFileHasNoImagesAndIsAllDatabase) {
    const Bytes file = BuildDatabaseOnlyFile(Database(DatabaseKind::Numbered, 77));
    RecordingView view;
    CQuillonState state(view);
    // Leftovers of an earlier file: a database-only file has to clear them, or its download would
    // seem to hold images and sound.
    state.m_mainImageLength = 9;
    state.m_soundDataLength = 9;
    state.m_fileModelCode = kModelK4;
    state.m_filePath = Write(file);
    ASSERT_TRUE(InspectPackageFile(state, false).Passed());
    EXPECT_EQ(state.m_fileHasImages, 0);
    EXPECT_EQ(state.m_mainImageLength, 0u);
    EXPECT_EQ(state.m_soundDataLength, 0u);
    // Data and tail together, that is, the whole file.
    EXPECT_EQ(state.m_gpsDbLength, file.size());
    EXPECT_EQ(state.m_fileModelCode, kModelNotRead);
    EXPECT_EQ(state.m_fileDbVersion.Get(), "77");
    EXPECT_EQ(state.m_dbKind, kDbKindNumbered);
    EXPECT_TRUE(view.IsEnabled(ControlId::StartDownload));
    EXPECT_EQ(view.Calls().size(), 5u);  // the five statics, no enabling
}

// Version texts and the database kind are written only for parts that are there. After this file
// they still describe older ones, so they do not tell by themselves what the present file holds.
TEST_F(Inspection, AbsentPartsKeepTheirEarlierTexts) {
    PackageContents contents;
    contents.ui = Image(3);
    RecordingView view;
    CQuillonState state(view);
    state.m_fileDspVersion = "8";
    state.m_fileGpsVersion = "9";
    state.m_fileSoundVersion = "10";
    state.m_fileDbVersion = "11";
    state.m_dbKind = kDbKindNumbered;
    state.m_filePath = Write(Package(contents));
    ASSERT_TRUE(InspectPackageFile(state, false).Passed());
    EXPECT_EQ(state.m_fileUiVersion.Get(), "3");
    EXPECT_EQ(state.m_fileDspVersion.Get(), "8");
    EXPECT_EQ(state.m_fileGpsVersion.Get(), "9");
    EXPECT_EQ(state.m_fileSoundVersion.Get(), "10");
    EXPECT_EQ(state.m_fileDbVersion.Get(), "11");
    EXPECT_EQ(state.m_dbKind, kDbKindNumbered);
}

TEST_F(Inspection, ModelCodeIsKnownUnknownOrNotRead) {
    const Bytes three = Package(ThreeImages(kModelK2));
    PackageContents noMain = ThreeImages();
    noMain.ui.reset();
    // An unknown code such as 5 is recorded as 0. kModelNotRead means that no code was taken:
    // either there is no main image, or its trailer lacks the right tag.
    const std::vector<std::pair<Bytes, uint8_t>> cases = {
        {three, kModelK2},
        {Package(ThreeImages(5)), 0},
        {Package(noMain), kModelNotRead},
        {Patched(three, LayoutOfBuilt(three).TrailerOffset(ImageSection::Main) + 2, Text("XXXX")),
         kModelNotRead},
    };
    for (const auto& [file, code] : cases) {
        RecordingView view;
        CQuillonState state(view);
        state.m_filePath = Write(file);
        // The verdict is ignored on purpose, since the case with the broken tag is refused and
        // only the recorded code matters here.
        InspectPackageFile(state, false);
        EXPECT_EQ(state.m_fileModelCode, code);
    }
}

TEST_F(Inspection, CallsComeInTheOrderOfTheSteps) {
    using Call = RecordingView::Call;
    using Kind = RecordingView::Kind;
    // The 1 stands for enabling. With true as second argument this call follows the text of each
    // image; the database text has none after it.
    const Call enable{Kind::Enable, ControlId::StartDownload, {}, 1};
    RecordingView view;
    CQuillonState state(view);
    state.m_fileName = "package.bin";
    state.m_filePath = Write(Package(ThreeImages()));
    ASSERT_TRUE(InspectPackageFile(state, true).Passed());
    EXPECT_EQ(view.Calls(), (std::vector<Call>{
                                {Kind::Text, ControlId::FileName, "package.bin"},
                                {Kind::Text, ControlId::FileModel, "K4"},
                                {Kind::Text, ControlId::FileUi, "005."},
                                enable,
                                {Kind::Text, ControlId::FileDsp, "042."},
                                enable,
                                {Kind::Text, ControlId::FileGps, "002"},
                                enable,
                                {Kind::Text, ControlId::FileDb, ",000"},
                            }));

    // Empties the record so that the second list starts afresh. The state is kept, and with it the
    // file name.
    view.Clear();
    state.m_filePath = Write(DatabaseOnly(0, "DFDB"));
    ASSERT_TRUE(InspectPackageFile(state, true).Passed());
    // The message about version 0 comes before the database text. Without images nothing enables
    // the download button.
    EXPECT_EQ(view.Calls(),
              (std::vector<Call>{
                  {Kind::Text, ControlId::FileName, "package.bin"},
                  {Kind::Text, ControlId::FileModel, ""},
                  {Kind::Text, ControlId::FileUi, "000."},
                  {Kind::Text, ControlId::FileDsp, "000."},
                  {Kind::Text, ControlId::FileGps, "000"},
                  {Kind::Message, ControlId::CurrentImageLabel, "It is not correct file."},
                  {Kind::Text, ControlId::FileDb, ",---"},
              }));
}

TEST_F(Inspection, FileThatCannotBeOpenedChangesNothing) {
    const std::string held = Write(Package(ThreeImages()));
    platform::BinaryFile holder;
    // holder keeps the file until the test ends, so the inspection cannot open it although it
    // exists and is correct.
    ASSERT_TRUE(holder.OpenForReading(held, platform::FileShare::Exclusive));
    for (const std::string& path : {(dir_.Path() / "missing.bin").string(), held}) {
        SCOPED_TRACE(path);
        RecordingView view;
        CQuillonState state(view);
        state.m_fileModelCode = kModelK4;
        state.m_mainImageLength = 7;
        state.m_filePath = path;
        EXPECT_FALSE(InspectPackageFile(state, true).Passed());
        // Not even the file name appears, although true asks for it: opening the file comes before
        // any call to the view.
        EXPECT_TRUE(view.Calls().empty());
        EXPECT_EQ(state.m_fileModelCode, kModelK4);
        EXPECT_EQ(state.m_mainImageLength, 7u);
        EXPECT_FALSE(state.m_packageFile.IsOpen());
    }
}

// A folder exists but holds no package: it is refused at once, as a file that is not correct.
TEST_F(Inspection, FolderIsRefusedAtOnce) {
    using Call = RecordingView::Call;
    using Kind = RecordingView::Kind;
    // Unlike a file that cannot be opened, a folder does change view and state: the name is shown,
    // then the message, then the refused texts, and the model code is reset.
    RecordingView view;
    CQuillonState state(view);
    state.m_filePath = dir_.Path().string();
    state.m_fileName = "folder";
    EXPECT_FALSE(InspectPackageFile(state, true).Passed());
    EXPECT_EQ(view.Calls(),
              (std::vector<Call>{
                  {Kind::Text, ControlId::FileName, "folder"},
                  {Kind::Message, ControlId::CurrentImageLabel, "It is not correct file."},
                  {Kind::Text, ControlId::FileModel, "___"},
                  {Kind::Text, ControlId::FileUi, "___."},
                  {Kind::Text, ControlId::FileDsp, "___."},
                  {Kind::Text, ControlId::FileGps, "___"},
                  {Kind::Text, ControlId::FileDb, ",---"},
              }));
    EXPECT_EQ(state.m_fileModelCode, kModelNotRead);
    EXPECT_FALSE(state.m_packageFile.IsOpen());
}

TEST_F(Inspection, InspectedFileIsFreeAgainAfterwards) {
    RecordingView view;
    CQuillonState state(view);
    // A file that is refused, so this checks that the failing way out closes it too.
    state.m_filePath = Write(Bytes(3, 0));
    EXPECT_FALSE(InspectPackageFile(state, false).Passed());
    platform::BinaryFile other;
    // Exclusive opening would fail if the inspection still held the file.
    EXPECT_TRUE(other.OpenForReading(state.m_filePath, platform::FileShare::Exclusive));
}

// The formats count in 32 bits; a longer file (sparse here) cannot be a package.
TEST_F(Inspection, FileOf4GiBIsRefused) {
    const std::string path = Write(Bytes(12, 0));
    // The same 12 zero bytes pass in the table above, so only the length can cause the refusal.
    // 2^32 cut to 32 bits would be 0, and the shift needs the 64-bit type.
    std::filesystem::resize_file(path, uint64_t{1} << 32);
    RecordingView view;
    CQuillonState state(view);
    state.m_filePath = path;
    EXPECT_FALSE(InspectPackageFile(state, false).Passed());
    EXPECT_EQ(view.Messages().size(), 1u);
}

}  // namespace
}  // namespace vantel
