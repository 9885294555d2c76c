/*
 * Runs the built program on ports that give no device and compares its exit code, stdout and
 * stderr. The ports are a path that does not exist, a regular file and a pseudo-terminal that
 * nobody answers on, all made by the test, so no hardware is needed. Exit code 1 means that the
 * command ran but found no device or a port that does not open; 2 means that the command line was
 * wrong.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pseudo_terminal.h"
#include "testkit/temp_dir.h"
#include "tests/cli/run_vantel.h"

namespace vantel {
namespace {

using testing::RunVantel;

TEST(VersionsCommand, WithoutADeviceShowsPlaceholdersAndExitsOne) {
    testing::TempDir dir;
    // A name inside a fresh temporary directory, so no real port can have it.
    const std::string missing = (dir.Path() / "ttyNone").string();
    const auto json = RunVantel({"versions", "--port", missing, "--json"});
    EXPECT_EQ(json.exitCode, 1);
    // The placeholders keep the separators of real values, such as the dot after "ui" and the
    // comma before "db". There is no "reason" here, since no device announced itself.
    EXPECT_EQ(json.out, R"({"status":"Disconnected!","model":"___","ui":"___.","dsp":"___.",)"
                        R"("gps":"___","db":",---"})"
                        "\n");
    const auto plain = RunVantel({"versions", "--port", missing});
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_EQ(plain.out,
              "Connection Status: Disconnected!\n"
              "Model: ___\n"
              "Version(ui.dsp.gps,db): ___.___.___\n"
              "                        ,---\n");
    // The explanation goes to stderr, so stdout holds just the version block, whether plain or
    // JSON.
    EXPECT_EQ(plain.err, missing + ": not found: " + missing +
                             " does not exist. Check the cable and the name; the device may have "
                             "been unplugged.\n");
}

// Every command that looks for a device says, after the window's messages, why each port it
// tried gave none: one that does not exist, one that is no serial port, one that stays silent.
TEST(NoDeviceFound, EachProbedPortSaysWhy) {
    testing::TempDir dir;
    const std::string missing = (dir.Path() / "ttyNone").string();
    const std::string file = dir.Write("not-a-port", {1, 2, 3});
    // Opens like a serial port, but nothing writes to its other end, so the probe ends without an
    // announcement. It has to stay alive while the commands run.
    const auto silent = platform::PseudoTerminal::Create();
    ASSERT_NE(silent, nullptr) << "no pseudo-terminal";
    const std::string package = (dir.Path() / "package.bin").string();
    // The download cases need a package file that the program accepts, so that they get as far as
    // looking for a device. The program's own pack command builds it from a 100-byte UI image.
    ASSERT_EQ(RunVantel({"pack", "-o", package, "--model", "3", "--ui",
                         dir.Write("ui.img", std::vector<uint8_t>(100, 1)), "--ui-version", "2"})
                  .exitCode,
              0);
    // The reasons come in the order in which the ports are given below: missing, file, silent.
    const std::string reasons =
        missing + ": not found: " + missing +
        " does not exist. Check the cable and the name; the device may have been unplugged.\n" +
        file + ": cannot be opened: " + file + " is not a serial port.\n" + silent->PortPath() +
        ": opened, but no device announced itself. Is it switched on, connected, and in update "
        "mode?\n";
    const struct {
        std::vector<std::string> command;
        std::string messages;  // the window's, before the reasons
    } cases[] = {
        {{"versions"}, ""},
        {{"versions", "--all"}, ""},
        {{"download", package},
         "Version read failed, download canceled !\nno device was found to read the versions of\n"},
        {{"download", package, "--all"}, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.command;
        for (const std::string& port : {missing, file, silent->PortPath()}) {
            // The option is repeated for each port, as one --port takes one path.
            args.insert(args.end(), {"--port", port});
        }
        SCOPED_TRACE(::testing::PrintToString(args));
        const auto run = RunVantel(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.messages + reasons);
    }
}

TEST(QueriesCommands, UsageErrorsExitTwo) {
    // In turn: an option without its value, a stray argument and an unknown option.
    EXPECT_EQ(RunVantel({"versions", "--port"}).exitCode, 2);
    EXPECT_EQ(RunVantel({"versions", "extra"}).exitCode, 2);
    EXPECT_EQ(RunVantel({"ports", "--bogus"}).exitCode, 2);
}

TEST(PortsCommand, ListsTheNamedPortsInOrderWithWhatIsWrong) {
    testing::TempDir dir;
    const std::string missing = (dir.Path() / "ttyNone").string();
    const std::string file = dir.Write("not-a-port", {1, 2, 3});
    const auto json = RunVantel({"ports", "--json", "--port", missing, "--port", file});
    // Neither port opens, so the command fails, yet it still reports on both. "problem" is a short
    // fixed word for scripts, "advice" the full sentence, and "holder" is null because neither
    // port is busy.
    EXPECT_EQ(json.exitCode, 1);
    EXPECT_EQ(json.out, R"({"ports":[{"port":")" + missing +
                            R"(","opens":false,"problem":"not found","advice":"not found: )" +
                            missing +
                            R"( does not exist. Check the cable and the name; the device may )"
                            R"(have been unplugged.","holder":null},{"port":")" +
                            file +
                            R"(","opens":false,"problem":"other","advice":)"
                            R"("cannot be opened: )" +
                            file + R"( is not a serial port.","holder":null}]})" + "\n");
}

}  // namespace
}  // namespace vantel
