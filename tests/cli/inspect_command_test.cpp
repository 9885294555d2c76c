/*
 * Runs the built `vantel` as a separate process, mostly its inspect command, and compares exit
 * code, stdout and stderr with exact texts. The package tests build a file in memory, damage it
 * where needed, write it to a temporary folder and pass its path. Others pass paths that are no
 * regular file: a missing name, a folder, a device, a FIFO. Exit codes follow one scheme: 0 for a
 * file that passes, 1 for one that is refused or cannot be opened, 2 for a wrong command line.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "firmware/package_builder.h"
#include "firmware/package_layout.h"
#include "testkit/temp_dir.h"
#include "tests/cli/run_vantel.h"

namespace vantel {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::RunVantel;

// Versions differ from part to part, so a swapped field shows in the output. They also cover the
// padding to three digits: 5 prints as 005, 42 as 042, and 300 stays as it is.
PackageContents FullPackage() {
    PackageContents contents;
    contents.model = kModelK4;
    contents.ui = ImagePart{Bytes(1000, 1), 5};
    contents.dsp = ImagePart{Bytes(600, 2), 42};
    contents.gps = ImagePart{Bytes(700, 3), 2};
    contents.sound = SoundPart{Bytes(64, 4), 300};
    contents.database = DatabasePart{Bytes(256, 5), DatabaseKind::Dated, 20140312, 1};
    return contents;
}

Bytes WithBadDspTrailer(Bytes bytes) {
    // Header of 24 (sound), UI image of 1000: the DSP trailer's section name follows.
    const uint64_t section =
        PackageLayout{24, {1000, 600, 700}, 0}.TrailerOffset(ImageSection::Dsp) + 6;
    // The argument was taken by value, so the caller's package stays intact. Only the section name
    // is damaged here, six bytes into the trailer; the tag before it remains valid.
    bytes[section] = 'X';
    return bytes;
}

struct InspectCase {
    std::string name;
    Bytes file;
    int exitCode;
    std::string json;
    std::string err;
};

// A message does not always mean refusal. The database number 10000 gives the message and ",---"
// but still passes with exit code 0, while the bad trailer turns model and versions into
// underscores and exits with 1. The sound version 300 is still shown for the refused package.
TEST(InspectCommand, JsonShowsStaticsSoundAndMessages) {
    const std::string refused = "It is not correct file.\n";
    const std::vector<InspectCase> cases = {
        {"full package", BuildPackage(FullPackage()), 0,
         R"({"passed":true,"model":"K4","ui":"005.","dsp":"042.","gps":"002",)"
         R"("db":",2014/03/12","sound":"300","messages":[]})",
         ""},
        {"numbered database out of range",
         BuildDatabaseOnlyFile({Bytes(4, 0), DatabaseKind::Numbered, 10000, 1}), 0,
         R"({"passed":true,"model":"","ui":"000.","dsp":"000.","gps":"000",)"
         R"("db":",---","sound":"","messages":["It is not correct file."]})",
         refused},
        {"refused package", WithBadDspTrailer(BuildPackage(FullPackage())), 1,
         R"({"passed":false,"model":"___","ui":"___.","dsp":"___.","gps":"___",)"
         R"("db":",---","sound":"300","messages":["It is not correct file."]})",
         refused},
    };
    testing::TempDir dir;
    for (const InspectCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = RunVantel({"inspect", dir.Write("p.bin", c.file), "--json"});
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, c.json + "\n");
        EXPECT_EQ(result.err, c.err);
    }
}

TEST(InspectCommand, PlainOutputIsTheDownloadFileGroup) {
    testing::TempDir dir;
    const auto passed = RunVantel({"inspect", dir.Write("p.bin", BuildPackage(FullPackage()))});
    EXPECT_EQ(passed.exitCode, 0);
    EXPECT_EQ(passed.out,
              "Model: K4\n"
              "Version(ui.dsp.gps,db): 005.042.002\n"
              "                        ,2014/03/12\n");

    // Three bytes are too short to be a package, and the plain output keeps its layout with
    // placeholders instead of values.
    const auto refused = RunVantel({"inspect", dir.Write("short.bin", Bytes(3, 0))});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out,
              "Model: ___\n"
              "Version(ui.dsp.gps,db): ___.___.___\n"
              "                        ,---\n");
    EXPECT_EQ(refused.err, "It is not correct file.\n");
}

// A path that cannot be opened prints no group on stdout in plain mode, unlike a file that was
// read and refused. With --json an object with "passed" false is printed all the same.
TEST(InspectCommand, UnopenableFileSaysWhy) {
    testing::TempDir dir;
    const std::string missing = (dir.Path() / "missing.bin").string();
    const auto result = RunVantel({"inspect", missing});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "vantel: cannot open " + missing + ": the file does not exist\n");

    const auto folder = RunVantel({"inspect", dir.Path().string(), "--json"});
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_NE(folder.err.find("it is a folder"), std::string::npos) << folder.err;
    EXPECT_NE(folder.out.find(R"("passed":false)"), std::string::npos) << folder.out;

    // A device reads as an endless file; it is no package and is said to be a device.
    if (std::filesystem::exists("/dev/zero")) {
        const auto device = RunVantel({"inspect", "/dev/zero"});
        EXPECT_EQ(device.exitCode, 1);
        EXPECT_EQ(device.out, "");
        EXPECT_EQ(device.err,
                  "It is not correct file.\n"
                  "vantel: cannot open /dev/zero: it is a device, not a file\n");
    }
}

// A FIFO as the package, or as the settings file that a download reads in the current folder, is
// refused or passed over at once; it would otherwise wait for a writer for ever. Each run is
// bounded by a deadline far above its real time, so a wait fails the test instead of hanging it.
TEST(InspectCommand, AFifoIsNeverWaitedFor) {
    testing::TempDir dir;
    const std::string fifo = (dir.Path() / "package.bin").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir.Path() / "OrvaneKSeriesToolv00.ini").c_str(), 0600), 0);
    // timeout exits with 124 when it has to stop the program, so the expected 1 tells a prompt
    // refusal from a wait that was cut off.
    const auto inspect =
        platform::RunProcess({"/usr/bin/timeout", "60", VANTEL_CLI_PATH, "inspect", fifo});
    EXPECT_EQ(inspect.exitCode, 1);
    EXPECT_EQ(inspect.err, "It is not correct file.\nvantel: cannot open " + fifo +
                               ": it is a FIFO or a socket, not a file\n");
    // The folder and the program's path reach the shell as $0 and $1, so they need no escaping
    // inside the script. The cd makes the FIFO with the settings file's name the one that the
    // download meets, and exec passes the exit code straight through.
    const auto download = platform::RunProcess({"/bin/sh", "-c",
                                                "cd \"$0\" && exec /usr/bin/timeout 60 \"$1\" "
                                                "download package.bin --port /dev/vantel-none",
                                                dir.Path().string(), VANTEL_CLI_PATH});
    EXPECT_EQ(download.exitCode, 1) << download.err;
    EXPECT_TRUE(download.err.starts_with("It is not correct file.\n")) << download.err;
}

TEST(InspectCommand, UsageErrorsExitWith2) {
    const std::vector<std::vector<std::string>> cases = {
        {}, {"inspect"}, {"inspect", "a.bin", "--jsn"}, {"inspect", "a.bin", "b.bin"}, {"nope"}};
    for (const auto& args : cases) {
        const auto result = RunVantel(args);
        // back() must not be called on an empty list, and the first case has no arguments at all.
        EXPECT_EQ(result.exitCode, 2) << (args.empty() ? "" : args.back());
        EXPECT_FALSE(result.err.empty());
    }
    EXPECT_EQ(RunVantel({"inspect", "--help"}).exitCode, 0);
}

TEST(VantelProgram, VersionFlagPrintsTheVersionWithoutACommand) {
    const auto result = RunVantel({"--version"});
    EXPECT_EQ(result.exitCode, 0);
    // The literals are joined at compile time, so VANTEL_VERSION has to be defined as a quoted
    // string.
    EXPECT_EQ(result.out, "vantel " VANTEL_VERSION "\n");
}

}  // namespace
}  // namespace vantel
