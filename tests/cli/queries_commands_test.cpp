#include <gtest/gtest.h>

#include <string>

#include "testkit/temp_dir.h"
#include "tests/cli/run_vantel.h"

namespace vantel {
namespace {

using testing::RunVantel;

TEST(VersionsCommand, WithoutADeviceShowsPlaceholdersAndExitsOne) {
    testing::TempDir dir;
    const std::string missing = (dir.Path() / "ttyNone").string();
    const auto json = RunVantel({"versions", "--port", missing, "--json"});
    EXPECT_EQ(json.exitCode, 1);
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
}

TEST(QueriesCommands, UsageErrorsExitTwo) {
    EXPECT_EQ(RunVantel({"versions", "--port"}).exitCode, 2);
    EXPECT_EQ(RunVantel({"versions", "extra"}).exitCode, 2);
    EXPECT_EQ(RunVantel({"ports", "--bogus"}).exitCode, 2);
}

TEST(PortsCommand, ListsTheNamedPortsInOrderWithWhatIsWrong) {
    testing::TempDir dir;
    const std::string missing = (dir.Path() / "ttyNone").string();
    const std::string file = dir.Write("not-a-port", {1, 2, 3});
    const auto json = RunVantel({"ports", "--json", "--port", missing, "--port", file});
    EXPECT_EQ(json.exitCode, 1);
    EXPECT_EQ(json.out, R"({"ports":[{"port":")" + missing +
                            R"(","opens":false,"problem":"not found","advice":"not found: )" +
                            missing +
                            R"( does not exist. Check the cable and the name; the device may )"
                            R"(have been unplugged."},{"port":")" +
                            file +
                            R"(","opens":false,"problem":"other","advice":)"
                            R"("cannot be opened: )" +
                            file + R"( is not a serial port."}]})" + "\n");
}

}  // namespace
}  // namespace vantel
