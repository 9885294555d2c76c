/*
 * Runs the pack command and judges it by its exit code, its messages and the file it leaves. What
 * it packs is read back through the inspect command or byte by byte. Arguments and inputs it
 * cannot use give exit code 2, while an output that cannot be written or laid out gives 1. The
 * fixture supplies the input files in a temporary folder, and out.bin in that folder is the usual
 * output, which the tests of refused arguments and inputs expect to be absent.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testkit/temp_dir.h"
#include "tests/cli/run_vantel.h"

namespace vantel {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::RunVantel;

class PackCommand : public ::testing::Test {
  protected:
    PackCommand() {
        dir_.Write("ui.img", Bytes(1000, 0x11));
        dir_.Write("dsp.img", Bytes(1024, 0x22));
        dir_.Write("gps.img", Bytes(3, 0x33));
        dir_.Write("sound.dat", Bytes(77, 0x44));
        dir_.Write("gps.db", Bytes(300, 0x55));
    }

    std::string In(const std::string& name) const { return (dir_.Path() / name).string(); }

    // Packs with the arguments into out.bin and returns `vantel inspect --json` of it.
    std::string PackAndInspect(std::vector<std::string> args) const {
        const std::string out = In("out.bin");
        // The list is taken by value, so putting the common arguments in front does not touch the
        // caller's case.
        args.insert(args.begin(), {"pack", "-o", out});
        const auto packed = RunVantel(args);
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros cannot be used in a function
        // that returns a value.
        EXPECT_EQ(packed.exitCode, 0) << packed.err;
        const auto inspected = RunVantel({"inspect", out, "--json"});
        EXPECT_EQ(inspected.exitCode, 0) << inspected.err;
        return inspected.out;
    }

    testing::TempDir dir_;
};

struct RoundTrip {
    std::vector<std::string> args;
    std::string json;
};

TEST_F(PackCommand, InspectShowsWhatWasPutIn) {
    // Versions are padded to three digits: 1 reads "001." for the DSP and 64 reads "064" for the
    // GPS. Database number 45 reads "0.45" and the date 21141231 reads ",2114/12/31". A database
    // version needs no data beside it, as the third case shows, and no arguments at all still make
    // a package that passes, with every version at zero. Each case writes out.bin over the one
    // before.
    const std::vector<RoundTrip> cases = {
        {{"--model",         "8",     "--ui",      In("ui.img"),
          "--ui-version",    "1023",  "--dsp",     In("dsp.img"),
          "--dsp-version",   "1",     "--gps",     In("gps.img"),
          "--gps-version",   "64",    "--sound",   In("sound.dat"),
          "--sound-version", "65535", "--db-size", "1280",
          "--db-number",     "45"},
         R"({"passed":true,"model":"K9 Velo","ui":"1023.","dsp":"001.","gps":"064",)"
         R"("db":"0.45","sound":"65535","messages":[]})"},
        {{"--db-only", "--db", In("gps.db"), "--db-date", "21141231"},
         R"({"passed":true,"model":"","ui":"000.","dsp":"000.","gps":"000",)"
         R"("db":",2114/12/31","sound":"","messages":[]})"},
        {{"--dsp", In("dsp.img"), "--dsp-version", "7", "--db-date", "20140312"},
         R"({"passed":true,"model":"","ui":"000.","dsp":"007.","gps":"000",)"
         R"("db":",2014/03/12","sound":"","messages":[]})"},
        {{},
         R"({"passed":true,"model":"","ui":"000.","dsp":"000.","gps":"000",)"
         R"("db":",000","sound":"","messages":[]})"},
    };
    for (const RoundTrip& c : cases) {
        EXPECT_EQ(PackAndInspect(c.args), c.json + "\n");
    }
}

TEST_F(PackCommand, DatabaseOnlyFileIsTheDataAndItsTail) {
    ASSERT_EQ(RunVantel({"pack", "-o", In("db.bin"), "--db-only", "--db", In("gps.db"),
                         "--db-number", "9999"})
                  .exitCode,
              0);
    std::ifstream in(In("db.bin"), std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // There is no header and no padding: the 300 bytes of data start at offset 0 and a tail of 12
    // bytes follows, whose last four are DFDB.
    ASSERT_EQ(bytes.size(), 300u + 12);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 300), Bytes(300, 0x55));
    EXPECT_EQ(std::string(bytes.end() - 4, bytes.end()), "DFDB");
}

TEST_F(PackCommand, UsageErrorsExitWith2) {
    // Several cases stand just outside a range: a DSP version of 0 or 1024, where 1 to 1023 is the
    // range, and a database number of 0 or 10000, where 9999 is still taken. Others leave out a
    // partner, such as --ui without its version or its model, or combine what excludes each other,
    // such as a date with a number, or --db-only with a GPS image.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--ui", In("ui.img"), "--ui-version", "1"},
        {"--model", "3", "--ui", In("ui.img")},
        {"--model", "3"},
        {"--model", "64", "--ui", In("ui.img"), "--ui-version", "1"},
        {"--dsp", In("dsp.img"), "--dsp-version", "1024"},
        {"--dsp", In("dsp.img"), "--dsp-version", "0"},
        {"--dsp", In("missing.img"), "--dsp-version", "1"},
        {"--db-date", "20141301"},
        {"--db-date", "2014031"},
        {"--db-number", "0"},
        {"--db-number", "10000"},
        {"--db-date", "20140312", "--db-number", "5"},
        {"--db", In("gps.db"), "--db-size", "5", "--db-number", "5"},
        {"--db-size", "5"},
        {"--db-only"},
        {"--db-only", "--db-number", "5", "--gps", In("gps.img"), "--gps-version", "1"},
    };
    for (std::vector<std::string> args : cases) {
        const std::string shown = ::testing::PrintToString(args);
        // The empty case gets no -o, so it tests a command line without an output; the others fail
        // for what they list.
        if (!args.empty()) {
            args.insert(args.begin(), {"-o", In("out.bin")});
        }
        args.insert(args.begin(), "pack");
        const auto result = RunVantel(args);
        EXPECT_EQ(result.exitCode, 2) << shown;
        EXPECT_FALSE(result.err.empty()) << shown;
        EXPECT_FALSE(std::filesystem::exists(In("out.bin"))) << shown;
    }
}

// A path that is no regular file is refused at once, with what it is: a FIFO would otherwise wait
// for a writer (or a reader) for ever and /dev/zero never end. The run is bounded by a deadline
// far above its real time, so a wait fails the test instead of hanging it.
TEST_F(PackCommand, RefusesWhatIsNoRegularFileAtOnce) {
    const std::string fifo = In("fifo");
    // Mode 0600 lets the test's user read and write the FIFO, so its kind and not its permissions
    // must cause the refusal.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir_.Path().string();
    const std::string pipeSaid = "it is a FIFO or a socket, not a file";
    // The same FIFO gives exit code 2 as an input and 1 as the output.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string said;
    } cases[] = {
        {{"-o", In("out.bin"), "--model", "3", "--ui", fifo, "--ui-version", "1"}, 2, pipeSaid},
        {{"-o", In("out.bin"), "--dsp", fifo, "--dsp-version", "1"}, 2, pipeSaid},
        {{"-o", In("out.bin"), "--sound", fifo, "--sound-version", "1"}, 2, pipeSaid},
        {{"-o", In("out.bin"), "--db-only", "--db", fifo, "--db-number", "5"}, 2, pipeSaid},
        {{"-o", In("out.bin"), "--gps", "/dev/zero", "--gps-version", "1"},
         2,
         "it is a device, not a file"},
        {{"-o", In("out.bin"), "--gps", folder, "--gps-version", "1"},
         2,
         "it is a folder, not a file"},
        {{"-o", fifo, "--db-number", "5"}, 1, "cannot write " + fifo + ": " + pipeSaid},
        {{"-o", "/dev/null", "--db-number", "5"}, 1, "it is a device, not a file"},
    };
    for (const auto& c : cases) {
        const std::string shown = ::testing::PrintToString(c.args);
        // The program is started through timeout, which ends it after 60 seconds and then exits
        // with 124. That matches neither 1 nor 2, so a run that waits fails its case.
        std::vector<std::string> args = {"/usr/bin/timeout", "60", VANTEL_CLI_PATH, "pack"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = platform::RunProcess(args);
        EXPECT_EQ(result.exitCode, c.exitCode) << shown << result.err;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << shown << result.err;
        EXPECT_FALSE(std::filesystem::exists(In("out.bin"))) << shown;
    }
}

TEST_F(PackCommand, WhatCannotBeWrittenOrLaidOutFails) {
    // The parent folders do not exist, and pack does not create them.
    const auto unwritable = RunVantel({"pack", "-o", In("no/such/folder.bin"), "--db-number", "5"});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_NE(unwritable.err.find("cannot write"), std::string::npos) << unwritable.err;

    // 1 << 24 is 16,777,216 bytes, more than the layout takes for a UI image. The arguments are
    // all valid, so this counts as a failure to build, exit code 1, and not as wrong usage.
    dir_.Write("big.img", Bytes(1 << 24, 0));
    const auto tooBig = RunVantel(
        {"pack", "-o", In("out.bin"), "--model", "3", "--ui", In("big.img"), "--ui-version", "1"});
    EXPECT_EQ(tooBig.exitCode, 1);
    EXPECT_NE(tooBig.err.find("UI image is longer"), std::string::npos) << tooBig.err;
}

}  // namespace
}  // namespace vantel
