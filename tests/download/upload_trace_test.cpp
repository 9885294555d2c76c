// The wire trace of a scripted database upload: every call under the step it belongs to.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "download/database_upload.h"
#include "firmware/bit_pairs.h"
#include "firmware/package_builder.h"
#include "firmware/package_layout.h"
#include "testkit/temp_dir.h"
#include "testkit/trace_file.h"
#include "tests/download/upload_script.h"

namespace vantel {
namespace {

using testing::B;
using testing::Bytes;
using testing::kAckByte;
using testing::kNakByte;
using testing::ReplyChunk;
using testing::Silent;
using testing::Step;
using testing::TraceRecord;
using testing::operator+;

constexpr uint32_t kPackets = 2;

// The data is an exact number of packets, so Packet needs no filling.
DatabasePart Database() {
    DatabasePart database;
    database.data.resize(kPackets * kDbPacketSize);
    for (size_t i = 0; i < database.data.size(); ++i) {
        database.data[i] = static_cast<uint8_t>(i * 5 + 3);
    }
    // The two bytes differ, so a swapped order would show: on the wire the word is 02 01.
    database.word = 0x0102;
    return database;
}

// Packet k regrouped but without its checksum, which the script adds with WithChecksum. The bare
// form is needed for the length check at the end of the test.
Bytes Packet(const DatabasePart& database, uint32_t k) {
    Bytes packet(database.data.begin() + k * kDbPacketSize,
                 database.data.begin() + (k + 1) * kDbPacketSize);
    RegroupBitPairs(packet.data(), packet.size(), kDatedDbRegroupConstant);
    return packet;
}

TEST(UploadTrace, NamesEveryStepOfADatabaseUploadWithItsFaults) {
    const DatabasePart database = Database();
    const Bytes word = testing::LittleEndian(database.word, 2);
    const Bytes version = testing::LittleEndian(database.version, 4);
    const Bytes count = testing::LittleEndian(kPackets, 2);
    testing::TempDir dir;
    testing::ScriptedBench bench;
    ASSERT_TRUE(bench.state.m_packageFile.OpenForReading(
        dir.Write("db.bin", BuildDatabaseOnlyFile(database))));
    FileBytes package(bench.state.m_packageFile);
    // A wrong word echo answered by NAK, two erase ticks, the second packet refused once.
    bench.device.script = {Step(B("SYN"), B("SYN")),
                           Step(B("DBW"), B("RDY")),
                           Step(word, B("xy")),
                           Step(kNakByte + word, word),
                           Silent(kAckByte),
                           Step(version, version),
                           Silent(kAckByte),
                           Step(count, count),
                           Silent(kAckByte),
                           {B("CLR"), {ReplyChunk{1, {'.', '.'}}, ReplyChunk{5, kAckByte}}},
                           Step(B("END"), B("RDY")),
                           Step(testing::WithChecksum(Packet(database, 0)), kAckByte),
                           Step(testing::WithChecksum(Packet(database, 1)), kNakByte),
                           Step(testing::WithChecksum(Packet(database, 1)), kAckByte),
                           Step(B("END"), kAckByte)};
    const auto path = dir.Path() / "trace.txt";
    // Times come from the virtual clock, so they do not depend on how fast the test runs.
    auto trace = WireTrace::Open(path.string(), WireTrace::Mode::Replace,
                                 [&bench] { return static_cast<double>(bench.clock.Now()); });
    ASSERT_TRUE(trace);
    // The port gets a bare pointer; trace keeps the ownership and has to live through the upload.
    bench.state.m_port.SetTrace(trace.get());

    // The file is all database, so the upload starts at 0. The length includes the tail, though
    // the count sent to the device is just the 2 data packets.
    EXPECT_EQ(SendGpsDatabase(bench.state.m_port, bench.state.view(), package, 0,
                              static_cast<uint32_t>(database.data.size() + kDbTailSize),
                              kDbKindDated, {false, {}, bench.state.m_transferLogPrefix})
                  .outcome,
              UploadOutcome::EndAcknowledged);

    // trace is still open here, so its lines must have reached the file already.
    const std::vector<TraceRecord> records = testing::TraceRecords(path);
    // Consecutive records of one step count as one run: "DB word" stands once for the word, the
    // wrong echo and the NAK. The two dots fill ticks 1 and 2, and the ACK that ends the erase
    // arrives in tick 3.
    EXPECT_EQ(testing::StepRuns(records),
              (std::vector<std::string>{
                  "discovery", "greeting", "start", "DB word", "DB word, retry 1", "DB version",
                  "count", "erase", "erase tick 1", "erase tick 2", "erase tick 3", "erase END",
                  "packet 1 of 2", "packet 2 of 2", "packet 2 of 2, retry 1", "END"}));
    // The NAK for the wrong echo still belongs to the failed try; "retry 1" starts with the word
    // sent again. The empty first field is not compared.
    const std::vector<TraceRecord> expected = {
        {"", "ttyK0", "<", "78 79 \"xy\"", "DB word"},
        {"", "ttyK0", ">", "15 NAK", "DB word"},
        {"", "ttyK0", "<", "2E \".\"", "erase tick 1"},
        {"", "ttyK0", "<", "06 ACK", "erase tick 3"},
        {"", "ttyK0", "<", "15 NAK", "packet 2 of 2"},
        {"", "ttyK0", "<", "06 ACK", "END"},
    };
    // Finds each line anywhere in the trace; the order of the steps is checked above.
    for (const TraceRecord& line : expected) {
        EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                                [&line](const TraceRecord& r) {
                                    return r.port == line.port && r.dir == line.dir &&
                                           r.what == line.what && r.step == line.step;
                                }))
            << line.what << " in " << line.step;
    }
    // Each packet leaves in one write with its checksum in a second one.
    const Bytes packet = Packet(database, 1);
    size_t packetWrites = 0;
    for (const TraceRecord& record : records) {
        // A dump of n bytes takes two digits each and n - 1 spaces, so 3n - 1 characters: "78 79"
        // has 5. A write that also held the checksum would be longer and not count.
        packetWrites += record.dir == ">" && record.what.size() == packet.size() * 3 - 1 ? 1U : 0U;
    }
    // Packet 1 once and packet 2 twice, because of its NAK.
    EXPECT_EQ(packetWrites, 3U);
}

}  // namespace
}  // namespace vantel
