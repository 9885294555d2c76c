// `vantel manifest`: what it writes, and every file it refuses to list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "firmware/digest/sha256.h"
#include "firmware/manifest.h"
#include "firmware/package_builder.h"
#include "testkit/temp_dir.h"
#include "tests/cli/run_vantel.h"

namespace vantel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testing::RunVantel;

// Only the UI image is set, so a manifest entry for such a package shows the zero forms for the
// rest: "000." for the DSP, "000" for the GPS and ",000" for the database.
Bytes FirmwarePackage(uint8_t model, uint16_t uiVersion) {
    PackageContents contents;
    contents.model = model;
    contents.ui = ImagePart{Bytes(700, 0x11), uiVersion};
    return BuildPackage(contents);
}

// The kind decides both how the version reads and which models the file may serve: a numbered 123
// is listed as "1.23" and goes to the Velo models, a dated one to the K4 and the K9.
Bytes DatabaseOnly(DatabaseKind kind, uint32_t version) {
    return BuildDatabaseOnlyFile(DatabasePart{Bytes(300, 0x55), kind, version, 1});
}

// Binary mode keeps the bytes as they are on disk, which the size and SHA-256 comparisons need. A
// file that cannot be opened reads as empty text.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives every test a fresh folder with the same inputs: four files the command can list, and
// others that each break one rule, so that a refusal can be traced to a single cause.
class ManifestCommand : public ::testing::Test {
  protected:
    ManifestCommand() {
        dir_.Write("k4.bin", FirmwarePackage(kModelK4, 5));
        dir_.Write("k9.bin", FirmwarePackage(kModelK9, 6));
        dir_.Write("dated.bin", DatabaseOnly(DatabaseKind::Dated, 20160101));
        dir_.Write("numbered.bin", DatabaseOnly(DatabaseKind::Numbered, 123));
        // The builder takes model code 5, but the command knows no model by it, so the refusal
        // comes from the manifest and not from the build.
        dir_.Write("model5.bin", FirmwarePackage(5, 1));
        PackageContents dspOnly;
        dspOnly.dsp = ImagePart{Bytes(600, 0x22), 3};
        dir_.Write("dsp-only.bin", BuildPackage(dspOnly));
        PackageContents k2WithGps;
        k2WithGps.model = kModelK2;
        k2WithGps.ui = ImagePart{Bytes(700, 0x11), 2};
        k2WithGps.gps = ImagePart{Bytes(500, 0x33), 2};
        dir_.Write("k2-gps.bin", BuildPackage(k2WithGps));
        PackageContents k4Numbered;
        // The model is left at its default, which the refusal expected below names as the K4. A K4
        // takes a dated database, so the numbered one is the only thing wrong here.
        k4Numbered.ui = ImagePart{Bytes(700, 0x11), 2};
        k4Numbered.database = DatabasePart{Bytes(300, 0x55), DatabaseKind::Numbered, 12, 1};
        dir_.Write("k4-numbered.bin", BuildPackage(k4Numbered));
        dir_.Write("garbage.bin", Bytes(30, 0xFF));
        fs::create_directory(dir_.Path() / "sub");
    }

    std::string In(const std::string& name) const { return (dir_.Path() / name).string(); }

    testing::TempDir dir_;
};

TEST_F(ManifestCommand, ListsEachPackageAsItsReaderTakesIt) {
    // Options and files may be mixed. The --models list stands between two firmware packages, yet
    // applies only to numbered.bin, the one database-only file; a firmware package names its own
    // model.
    const auto run = RunVantel({"manifest", "-o", In("manifest.json"), In("k4.bin"), "--models",
                                "K4 Velo,K9 Velo", In("numbered.bin"), In("k9.bin")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "wrote 3 packages to " + In("manifest.json") + "\n");
    EXPECT_FALSE(fs::exists(In("manifest.json.partial")));
    const firmware::ManifestReading reading = firmware::ReadManifest(Read(In("manifest.json")));
    ASSERT_TRUE(reading.manifest) << reading.error;
    const auto& packages = reading.manifest->packages;
    // The entries are not in the order of the command line: numbered.bin was given second and is
    // listed last. The size is asserted because the lines below index into the list.
    ASSERT_EQ(packages.size(), 3u);
    EXPECT_EQ(packages[0].file, "k4.bin");
    EXPECT_EQ(packages[0].model, "K4");
    EXPECT_EQ(packages[0].ui, "005.");
    EXPECT_EQ(packages[0].dsp, "000.");
    EXPECT_EQ(packages[0].gps, "000");
    EXPECT_EQ(packages[0].database, ",000");
    EXPECT_EQ(packages[1].file, "k9.bin");
    EXPECT_EQ(packages[1].model, "K9");
    EXPECT_EQ(packages[2].file, "numbered.bin");
    EXPECT_EQ(packages[2].models, (std::vector<std::string>{"K4 Velo", "K9 Velo"}));
    EXPECT_EQ(packages[2].database, "1.23");
    // Recomputes size and digest from the files on disk. The listed names are relative to the
    // manifest's folder, so In() leads back to the same files.
    for (const firmware::ManifestEntry& entry : packages) {
        const std::string bytes = Read(In(entry.file));
        EXPECT_EQ(entry.size, bytes.size());
        EXPECT_EQ(entry.sha256,
                  Sha256Hex({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}));
    }
}

TEST_F(ManifestCommand, WritesPathsRelativeToTheManifestsFolder) {
    // The command gets the path sub/./k4.bin, and the entry must read sub/k4.bin: relative to the
    // folder of the manifest and without the dot step.
    fs::copy_file(In("k4.bin"), In("sub/k4.bin"));
    ASSERT_EQ(RunVantel({"manifest", "-o", In("manifest.json"), In("sub/./k4.bin")}).exitCode, 0);
    const auto reading = firmware::ReadManifest(Read(In("manifest.json")));
    ASSERT_TRUE(reading.manifest) << reading.error;
    EXPECT_EQ(reading.manifest->packages[0].file, "sub/k4.bin");
}

struct Refusal {
    // Becomes the last part of the test's name, so GoogleTest requires it to be unique among the
    // cases and made of letters and digits.
    const char* name;
    std::vector<std::string> args;  // after -o manifest.json; a leading '@' marks a file in dir
    std::string file;               // the file stderr names
    std::string reason;             // "%DIR%" stands for the folder
};

class ManifestCommandRefuses : public ManifestCommand,
                               public ::testing::WithParamInterface<Refusal> {};

TEST_P(ManifestCommandRefuses, NamesTheFileAndWritesNothing) {
    // A manifest already stands at the output path, so the test can tell a refusal that leaves it
    // alone from one that empties or replaces it.
    const std::string previous = "{\"format\": 1, \"packages\": []}\n";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // command runs.
    std::ofstream(In("manifest.json")) << previous;
    std::vector<std::string> args = {"manifest", "-o", In("manifest.json")};
    for (const std::string& arg : GetParam().args) {
        args.push_back(arg.starts_with('@') ? In(arg.substr(1)) : arg);
    }
    std::string reason = GetParam().reason;
    // The folder's path is known only while the test runs, but the cases are built before that,
    // hence the placeholder. Only its first occurrence is replaced, and 5 is the length of
    // "%DIR%".
    if (const size_t at = reason.find("%DIR%"); at != std::string::npos) {
        reason.replace(at, 5, dir_.Path().string());
    }
    const auto run = RunVantel(args);
    EXPECT_EQ(run.exitCode, 1);
    // The file is named as the command line spelled it: sub/../../elsewhere.bin keeps its dots in
    // the message.
    EXPECT_EQ(run.err, "vantel: " + In(GetParam().file) + ": " + reason + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Read(In("manifest.json")), previous);
    EXPECT_FALSE(fs::exists(In("manifest.json.partial")));
}

// Each case is refused with exit code 1 for one reason. The order of checks matters in
// OutsideTheFolder: the fixture creates no such file, and still the message must be about its
// place and not its absence. In TwoEntriesForOneModel the lists overlap in the K4 alone, and the
// later file is the one refused, with the earlier one named as the reason.
INSTANTIATE_TEST_SUITE_P(
    Files, ManifestCommandRefuses,
    ::testing::Values(
        Refusal{"Missing", {"@none.bin"}, "none.bin", "the file does not exist"},
        Refusal{"Folder", {"@sub"}, "sub", "it is a folder, not a file"},
        Refusal{"RefusedByTheInspection",
                {"@garbage.bin"},
                "garbage.bin",
                "the inspection refuses it: an image's trailer is missing, unversioned or of "
                "another section"},
        Refusal{"UnknownModel", {"@model5.bin"}, "model5.bin", "its model is unknown (code 5)"},
        Refusal{"NoModel",
                {"@dsp-only.bin"},
                "dsp-only.bin",
                "it has no UI image to name its model, and a download lets such a package onto "
                "any device"},
        Refusal{"DatabaseWithoutModels",
                {"@dated.bin"},
                "dated.bin",
                "it is a database-only file: name the models it serves with --models"},
        Refusal{"DatedDatabaseForAVelo",
                {"--models", "K4,K4 Velo", "@dated.bin"},
                "dated.bin",
                "a dated GPS database serves the K4 and the K9, not the K4 Velo"},
        Refusal{"NumberedDatabaseForAK9",
                {"--models", "K9", "@numbered.bin"},
                "numbered.bin",
                "a numbered GPS database serves the K4 Velo and the K9 Velo, not the K9"},
        Refusal{"ModelsForAFirmwarePackage",
                {"--models", "K4", "@k4.bin"},
                "k4.bin",
                "--models is for a database-only file; a firmware package names its model "
                "itself"},
        Refusal{"K2WithGps",
                {"@k2-gps.bin"},
                "k2-gps.bin",
                "it is for a K2, which has no GPS, and holds a GPS image"},
        Refusal{"DatabaseOfTheWrongKind",
                {"@k4-numbered.bin"},
                "k4-numbered.bin",
                "it is for a K4, which takes a dated GPS database, and holds a numbered GPS "
                "database"},
        Refusal{"OutsideTheFolder",
                {"@sub/../../elsewhere.bin"},
                "sub/../../elsewhere.bin",
                "it is outside the manifest's folder %DIR%"},
        Refusal{"TwoEntriesForOneModel",
                {"@k4.bin", "--models", "K9,K4", "@dated.bin"},
                "dated.bin",
                "%DIR%/k4.bin serves the K4 already"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ManifestCommand, AModelNameItDoesNotKnowIsAWrongCommandLine) {
    const auto run =
        RunVantel({"manifest", "-o", In("manifest.json"), "--models", "K5", In("dated.bin")});
    // An unknown model name is an error of usage, so the exit code is 2, where a file that cannot
    // be listed gives 1.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_FALSE(fs::exists(In("manifest.json")));
}

TEST_F(ManifestCommand, AManifestThatCannotBeWrittenLeavesNoFile) {
    const auto run = RunVantel({"manifest", "-o", In("missing/manifest.json"), In("k4.bin")});
    EXPECT_EQ(run.exitCode, 1);
    // The command must not create the missing parent folder on its way to failing.
    EXPECT_FALSE(fs::exists(In("missing")));
}

}  // namespace
}  // namespace vantel
