// `--trace FILE` of `vantel versions` and `vantel download`, end to end against the simulated
// device.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "firmware/package_builder.h"
#include "sim/sim_device.h"
#include "testkit/temp_dir.h"
#include "testkit/trace_file.h"
#include "tests/cli/run_vantel.h"

namespace vantel {
namespace {

using testing::RunVantel;
using testing::StepRuns;
using testing::TraceRecord;
using testing::TraceRecords;

// Whether the steps hold the expected ones in this order (others may come between them).
bool InOrder(const std::vector<std::string>& steps, const std::vector<std::string>& expected) {
    // Matches greedily from the front: each search starts after the last match.
    auto at = steps.begin();
    for (const std::string& step : expected) {
        at = std::find(at, steps.end(), step);
        if (at == steps.end()) {
            return false;
        }
        // Moving past the match means that a step expected twice, such as "discovery", has to
        // occur twice.
        ++at;
    }
    return true;
}

// Makes one line of the steps for a failure message, since a bare false from InOrder would not
// show what was traced.
std::string Joined(const std::vector<std::string>& steps) {
    std::string text;
    for (const std::string& step : steps) {
        text += step + " | ";
    }
    return text;
}

// Looks for one record with this direction, content and step. "<" marks what the device sent and
// ">" what the program sent.
bool HasRecord(const std::vector<TraceRecord>& records, const std::string& dir,
               const std::string& what, const std::string& step) {
    return std::any_of(records.begin(), records.end(), [&](const TraceRecord& record) {
        return record.dir == dir && record.what == what && record.step == step;
    });
}

class TraceOptionTest : public ::testing::Test {
  protected:
    // A separate method because the tests need devices with different settings, and because
    // ASSERT_NE works in a void function but not in a constructor.
    void Start(sim::DeviceConfig config = {}) {
        device = sim::SimDevice::Start(std::move(config));
        ASSERT_NE(device, nullptr) << "no pseudo-terminal";
    }

    testing::TempDir dir;
    // Built from dir, so it must stay declared after it.
    std::filesystem::path trace = dir.Path() / "trace.txt";
    std::unique_ptr<sim::SimDevice> device;
};

TEST_F(TraceOptionTest, VersionsTracesEveryStepAndReplacesTheFile) {
    Start();
    // The temporary stream closes at the end of this statement, so the old line is on disk before
    // the program starts. The check of the first line at the end shows that it was replaced and
    // not added to.
    std::ofstream(trace) << "a line of an earlier run\n";
    const auto run =
        RunVantel({"versions", "--port", device->PortPath(), "--trace", trace.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;

    const std::vector<TraceRecord> records = TraceRecords(trace);
    ASSERT_FALSE(records.empty());
    for (const TraceRecord& record : records) {
        EXPECT_EQ(record.port, device->PortPath()) << record.what;
    }
    // The version read as a whole: find the device, greet it, ask for the UI version, close the
    // session.
    EXPECT_TRUE(InOrder(StepRuns(records), {"discovery", "greeting", "SWV", "END"}))
        << Joined(StepRuns(records));
    // One record from each stage, to check the direction, the byte text and the step it was filed
    // under. Bytes that spell a word are shown in hex with the word after them.
    EXPECT_TRUE(HasRecord(records, "<", "FD announce", "discovery"));
    EXPECT_TRUE(HasRecord(records, ">", "FE wake", "discovery"));
    EXPECT_TRUE(HasRecord(records, "<", "53 59 4E \"SYN\"", "greeting"));
    EXPECT_TRUE(HasRecord(records, "<", "44 41 54 \"DAT\"", "SWV"));
    EXPECT_TRUE(HasRecord(records, "<", "06 ACK", "END"));
    const std::vector<std::string> lines = testing::FileLines(trace);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.front().starts_with("# wire trace opened ")) << lines.front();
}

// A database of two packets, the second refused once: the steps of a whole download in order.
TEST_F(TraceOptionTest, DownloadTracesTheUploadStepsWithTheRetry) {
    sim::DeviceConfig config;
    // Refuses one packet of the database upload once: the first passes, the second gets a NAK, and
    // its retry is accepted. The download must therefore still succeed.
    config.faults = {sim::Fault(sim::Step::PacketAck, sim::Action::Nak, 1, 1, "DBW")};
    Start(config);
    // 300 bytes are more than one packet holds and fit in two.
    const DatabasePart database{std::vector<uint8_t>(300, 5), DatabaseKind::Dated, 20150101, 1};
    const std::string file = dir.Write("db.bin", BuildDatabaseOnlyFile(database));
    const auto run =
        RunVantel({"download", file, "--port", device->PortPath(), "--trace", trace.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;

    const std::vector<TraceRecord> records = TraceRecords(trace);
    const std::vector<std::string> steps = StepRuns(records);
    EXPECT_TRUE(
        InOrder(steps, {"discovery", "greeting", "SWV", "END", "discovery", "greeting", "start",
                        "DB word", "DB version", "count", "erase", "erase tick 1", "erase END",
                        "packet 1 of 2", "packet 2 of 2", "packet 2 of 2, retry 1", "END"}))
        << Joined(steps);
    // The refusal is filed under the first sending of packet 2, before the retry step begins.
    EXPECT_TRUE(HasRecord(records, "<", "15 NAK", "packet 2 of 2"));
    EXPECT_TRUE(HasRecord(records, ">", "43 \"C\"", "erase"));
}

TEST_F(TraceOptionTest, UnwritableTraceFileFailsBeforeAnyPortIsTouched) {
    Start();
    for (const std::string command : {"versions", "download"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args = {command};
        // Three bytes are no valid package, but the trace file is opened first, so the error
        // expected below is about the trace alone.
        if (command == "download") {
            args.push_back(dir.Write("p.bin", {1, 2, 3}));
        }
        // A directory cannot be opened for writing, which makes the trace fail.
        args.insert(args.end(), {"--port", device->PortPath(), "--trace", dir.Path().string()});
        const auto run = RunVantel(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "vantel: cannot write the trace file " + dir.Path().string() + "\n");
        EXPECT_EQ(run.out, "");
    }
    // The device saw no attempt to find it in either run, so a bad trace path cannot leave a
    // device halfway through a session.
    EXPECT_EQ(device->Received().discoveries, 0);
}

TEST(TraceOptionAll, DevicesShareOneFileEachLineAfterItsPort) {
    const auto first = sim::SimDevice::Start({});
    const auto second = sim::SimDevice::Start({});
    ASSERT_TRUE(first && second) << "no pseudo-terminal";
    testing::TempDir dir;
    const auto trace = dir.Path() / "trace.txt";
    const auto run = RunVantel({"versions", "--all", "--port", first->PortPath(), "--port",
                                second->PortPath(), "--trace", trace.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<TraceRecord> records = TraceRecords(trace);
    for (const std::string& port : {first->PortPath(), second->PortPath()}) {
        // Records of the two devices may alternate in the file. They are separated by port first,
        // or steps of one device could fill gaps in the other's sequence.
        std::vector<TraceRecord> own;
        std::copy_if(records.begin(), records.end(), std::back_inserter(own),
                     [&port](const TraceRecord& record) { return record.port == port; });
        EXPECT_TRUE(InOrder(StepRuns(own), {"discovery", "greeting", "SWV", "END"}))
            << port << ": " << Joined(StepRuns(own));
    }
    for (const TraceRecord& record : records) {
        // No record may lack a port or carry a mixed-up one, as two writers sharing the file could
        // cause.
        EXPECT_TRUE(record.port == first->PortPath() || record.port == second->PortPath())
            << record.what;
    }
}

}  // namespace
}  // namespace vantel
