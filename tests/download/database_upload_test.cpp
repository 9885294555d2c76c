/*
 * Runs the GPS database upload against a scripted serial device and checks the outcome, the bytes
 * the host wrote and the log file. Helpers build both sides of the exchange from one database:
 * Opening, Nak, Ack and End make the device's steps, Packet and kSentOpening the bytes expected of
 * the host. Two tables drive the parameterised tests, one of exchanges and one of ranges refused
 * before the port is used. The fixture serves tests that change the database, raise a stop or
 * upload twice; its file must match its database, so a change needs Reopen.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "download/database_upload.h"
#include "firmware/bit_pairs.h"
#include "firmware/package_builder.h"
#include "firmware/package_layout.h"
#include "platform/stop_request.h"
#include "testkit/temp_dir.h"
#include "tests/download/upload_script.h"

namespace vantel {
namespace {

using testing::B;
using testing::Bytes;
using testing::kAckByte;
using testing::kNakByte;
using testing::ReplyChunk;
using testing::ScriptedBench;
using testing::ScriptStep;
using testing::Silent;
using testing::Step;
using testing::WithChecksum;
using testing::operator+;

constexpr uint32_t kPackets = 2;
constexpr uint16_t kWord = 0x1234;
constexpr uint32_t kVersion = 20140312;
constexpr uint32_t kLead = 64;  // bytes before the database in the file

DatabasePart Database(uint16_t word = kWord) {
    DatabasePart database;
    database.data.resize(kPackets * kDbPacketSize + 50);  // a remainder that is not sent
    for (size_t i = 0; i < database.data.size(); ++i) {
        // The pattern repeats after 256 bytes, so the two packets of 128 bytes differ (packet 0
        // starts with 1, packet 1 with 385 modulo 256 = 129) and a swapped or repeated one shows.
        database.data[i] = static_cast<uint8_t>(i * 3 + 1);
    }
    database.kind = DatabaseKind::Dated;
    database.version = kVersion;
    database.word = word;
    return database;
}

// The filler before the database makes a wrong start offset visible: an upload that ignored it
// would send regrouped 0xAB bytes.
Bytes FileWith(const Bytes& database) {
    return Bytes(kLead, 0xAB) + database;
}

Bytes Packet(const DatabasePart& database, uint32_t k) {
    Bytes packet(database.data.begin() + k * kDbPacketSize,
                 database.data.begin() + (k + 1) * kDbPacketSize);
    // The checksum is added after the regrouping, so it covers the bytes in the form in which they
    // go over the line.
    RegroupBitPairs(packet.data(), packet.size(), kDatedDbRegroupConstant);
    return WithChecksum(packet);
}

const Bytes kWordBytes = testing::LittleEndian(kWord, 2);
const Bytes kVersionBytes = testing::LittleEndian(kVersion, 4);
const Bytes kCountBytes = testing::LittleEndian(kPackets, 2);

// The device's side up to the first packet. An exchange of word, version or count is an echo that
// the host closes with an ACK, which gets no answer. The erase parameter holds the replies to CLR
// with their delays in milliseconds, ending in the ACK; count replaces the packet count for a
// database of another size.
std::vector<ScriptStep> Opening(std::vector<ReplyChunk> erase = {ReplyChunk{1, {'.', '.'}},
                                                                 ReplyChunk{5, kAckByte}},
                                const Bytes& count = kCountBytes) {
    return {Step(B("SYN"), B("SYN")),
            Step(B("DBW"), B("RDY")),
            Step(kWordBytes, kWordBytes),
            Silent(kAckByte),
            Step(kVersionBytes, kVersionBytes),
            Silent(kAckByte),
            Step(count, count),
            Silent(kAckByte),
            {B("CLR"), std::move(erase)},
            Step(B("END"), B("RDY"))};
}
// The host's side of Opening with its default count. It must stay below kWordBytes, kVersionBytes
// and kCountBytes, because constants at namespace scope are initialised in the order of their
// definition.
const Bytes kSentOpening = B("SYN") + B("DBW") + kWordBytes + kAckByte + kVersionBytes + kAckByte +
                           kCountBytes + kAckByte + B("CLR") + B("END");

// A refused packet is sent again unchanged, so one step per refusal expects the same bytes: Nak(d,
// 1, 2) + Ack(d, 1) takes packet 1 three times.
std::vector<ScriptStep> Nak(const DatabasePart& d, uint32_t k, int times) {
    return std::vector<ScriptStep>(static_cast<size_t>(times), Step(Packet(d, k), kNakByte));
}
std::vector<ScriptStep> Ack(const DatabasePart& d, uint32_t k) {
    return {Step(Packet(d, k), kAckByte)};
}
std::vector<ScriptStep> End(Bytes reply = kAckByte) {
    if (reply.empty()) {
        return {Silent(B("END"))};
    }
    return {Step(B("END"), std::move(reply))};
}

// A file that does not exist reads as an empty string, so a case that expects an empty log also
// passes when none was created. Binary mode keeps the \r\n line ends as written.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct DbCase {
    const char* name;
    std::vector<ScriptStep> (*script)(const DatabasePart& d);
    UploadOutcome outcome;
    Bytes (*sent)(const DatabasePart& d);
    const char* log;
};

// The log shows an answer's byte in decimal, so NAK is 21 and 'x' is 120, and packetcnt counts
// from 0. A script that ends early leaves the next packet unanswered, as SilentPacketIsLogged does
// after packet 0.
const DbCase kDbCases[] = {
    {"DatabaseArrivesRegrouped",
     [](const DatabasePart& d) { return Opening() + Ack(d, 0) + Ack(d, 1) + End(); },
     UploadOutcome::EndAcknowledged,
     [](const DatabasePart& d) { return kSentOpening + Packet(d, 0) + Packet(d, 1) + B("END"); },
     "--- Start DB writing...\r\n"},
    {"TwoNaksAreLoggedAndForgiven",
     [](const DatabasePart& d) { return Opening() + Ack(d, 0) + Nak(d, 1, 2) + Ack(d, 1) + End(); },
     UploadOutcome::EndAcknowledged,
     [](const DatabasePart& d) {
         return kSentOpening + Packet(d, 0) + Packet(d, 1) + Packet(d, 1) + Packet(d, 1) + B("END");
     },
     "--- Start DB writing...\r\n"
     "NAK or other = 21 at packetcnt=1\r\n"
     "NAK or other = 21 at packetcnt=1\r\n"},
    {"FiveRejectionsEndInRetryTimeout",
     [](const DatabasePart& d) {
         // An 'x' counts as a refusal like a NAK: four and one make five, which ends the upload
         // without an "END".
         return Opening() + Nak(d, 0, 4) + std::vector<ScriptStep>{Step(Packet(d, 0), B("x"))};
     },
     UploadOutcome::Aborted,
     [](const DatabasePart& d) {
         return kSentOpening + Packet(d, 0) + Packet(d, 0) + Packet(d, 0) + Packet(d, 0) +
                Packet(d, 0);
     },
     "--- Start DB writing...\r\n"
     "NAK or other = 21 at packetcnt=0\r\n"
     "NAK or other = 21 at packetcnt=0\r\n"
     "NAK or other = 21 at packetcnt=0\r\n"
     "NAK or other = 21 at packetcnt=0\r\n"
     "NAK or other = 120 at packetcnt=0\r\n"
     "Retry Timeout \r\n"},
    {"SilentPacketIsLogged", [](const DatabasePart& d) { return Opening() + Ack(d, 0); },
     UploadOutcome::Aborted,
     [](const DatabasePart& d) { return kSentOpening + Packet(d, 0) + Packet(d, 1); },
     "--- Start DB writing...\r\nNo response at packetcnt=1\r\n"},
    {"EndAnsweredByNak",
     [](const DatabasePart& d) { return Opening() + Ack(d, 0) + Ack(d, 1) + End(kNakByte); },
     UploadOutcome::EndNotAcknowledged,
     [](const DatabasePart& d) { return kSentOpening + Packet(d, 0) + Packet(d, 1) + B("END"); },
     "--- Start DB writing...\r\nNAK of other char received, char = 21 \r\n"},
    {"EndNotAnswered",
     [](const DatabasePart& d) { return Opening() + Ack(d, 0) + Ack(d, 1) + End({}); },
     UploadOutcome::EndNotAcknowledged,
     [](const DatabasePart& d) { return kSentOpening + Packet(d, 0) + Packet(d, 1) + B("END"); },
     "--- Start DB writing...\r\nNo response after send 'END' \r\n"},
    // Failures before the packets leave no line.
    {"NoReadyAfterTheErase",
     [](const DatabasePart&) {
         auto script = Opening();
         script.back() = Step(B("END"), B("RDX"));
         return script;
     },
     UploadOutcome::Aborted, [](const DatabasePart&) { return kSentOpening; }, ""},
    {"FiveSilentVersionEchoesAbortWithoutNak",
     [](const DatabasePart&) {
         // The version is taken five times without an echo. Unlike a wrong echo, silence is not
         // answered with a NAK before the next try.
         return std::vector<ScriptStep>{Step(B("SYN"), B("SYN")), Step(B("DBW"), B("RDY")),
                                        Step(kWordBytes, kWordBytes), Silent(kAckByte)} +
                std::vector<ScriptStep>(5, Silent(kVersionBytes));
     },
     UploadOutcome::Aborted,
     [](const DatabasePart&) {
         return B("SYN") + B("DBW") + kWordBytes + kAckByte + kVersionBytes + kVersionBytes +
                kVersionBytes + kVersionBytes + kVersionBytes;
     },
     ""},
    {"WrongWordEchoGetsNak",
     [](const DatabasePart&) {
         return std::vector<ScriptStep>{Step(B("SYN"), B("SYN")), Step(B("DBW"), B("RDY"))} +
                std::vector<ScriptStep>(5, Step(kWordBytes, testing::LittleEndian(kWord + 1, 2)));
     },
     UploadOutcome::Aborted,
     [](const DatabasePart&) {
         // A NAK goes before each new try but not after the last one: five words, four NAKs.
         return B("SYN") + B("DBW") + kWordBytes + kNakByte + kWordBytes + kNakByte + kWordBytes +
                kNakByte + kWordBytes + kNakByte + kWordBytes;
     },
     ""},
    // More than a second between two erase ticks.
    {"EraseThatFallsSilentAborts",
     [](const DatabasePart&) {
         return Opening({ReplyChunk{1, {'.'}}, ReplyChunk{1200, kAckByte}});
     },
     UploadOutcome::Aborted,
     [](const DatabasePart&) {
         return B("SYN") + B("DBW") + kWordBytes + kAckByte + kVersionBytes + kAckByte +
                kCountBytes + kAckByte + B("CLR");
     },
     ""},
};

class DatabaseUploadTest : public ::testing::TestWithParam<DbCase> {};

TEST_P(DatabaseUploadTest, SendsAndLogsExactly) {
    const DbCase& c = GetParam();
    // Locals are destroyed in reverse order, so the directory outlives the bench, whose state
    // holds db.bin open in it.
    testing::TempDir dir;
    const DatabasePart database = Database();
    ScriptedBench bench;
    ASSERT_TRUE(bench.state.m_packageFile.OpenForReading(
        dir.Write("db.bin", FileWith(BuildDatabaseOnlyFile(database)))));
    FileBytes package(bench.state.m_packageFile);
    bench.device.script = c.script(database);
    const auto log = dir.Path() / "test_log.txt";

    // The range starts behind the filler and covers the data plus its tail; the tail counts in the
    // length though the packets hold none of it.
    EXPECT_EQ(SendGpsDatabase(bench.state.m_port, bench.state.view(), package, kLead,
                              static_cast<uint32_t>(database.data.size() + kDbTailSize),
                              kDbKindDated, {true, log.string(), bench.state.m_transferLogPrefix})
                  .outcome,
              c.outcome);
    EXPECT_EQ(bench.Sent(), c.sent(database));
    EXPECT_EQ(ReadAll(log), c.log);
}

INSTANTIATE_TEST_SUITE_P(Cases, DatabaseUploadTest, ::testing::ValuesIn(kDbCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A database the device must not get is refused before the device is searched for.
struct RefusedCase {
    const char* name;
    // The whole file; start and length choose the range offered as a database with its tail.
    Bytes file;
    uint32_t start;
    uint32_t length;
};

// NoDatabaseTag shifts the range by one byte; the added 'X' keeps it inside the file, so the
// refusal is due to the tag and not to the length. TailBeyondTheEndOfTheFile is the opposite: good
// content, but a length one byte more than the file has.
const RefusedCase kRefusedCases[] = {
    {"WordZero", BuildDatabaseOnlyFile(Database(0)), 0,
     static_cast<uint32_t>(Database().data.size() + kDbTailSize)},
    {"NoDatabaseTag", BuildDatabaseOnlyFile(Database()) + Bytes{'X'}, 1,
     static_cast<uint32_t>(Database().data.size() + kDbTailSize)},
    {"ShorterThanItsTail", B("12345678LRDB"), 1, 11},
    {"EmptyDatabase", B("12345678LRDB"), 0, 0},
    {"TailBeyondTheEndOfTheFile", BuildDatabaseOnlyFile(Database()), 0,
     static_cast<uint32_t>(Database().data.size() + kDbTailSize + 1)},
};

class RefusedDatabaseTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedDatabaseTest, AbortsWithoutTouchingThePort) {
    const RefusedCase& c = GetParam();
    testing::TempDir dir;
    ScriptedBench bench;
    ASSERT_TRUE(bench.state.m_packageFile.OpenForReading(dir.Write("db.bin", c.file)));
    FileBytes package(bench.state.m_packageFile);
    EXPECT_EQ(SendGpsDatabase(
                  bench.state.m_port, bench.state.view(), package, c.start, c.length, kDbKindDated,
                  {true, (dir.Path() / "test_log.txt").string(), bench.state.m_transferLogPrefix})
                  .outcome,
              UploadOutcome::Aborted);
    EXPECT_TRUE(bench.serial.Calls().empty());
    EXPECT_EQ(ReadAll(dir.Path() / "test_log.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedDatabaseTest, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& p) { return std::string(p.param.name); });

class DatabaseUploadBench : public ::testing::Test {
  protected:
    void SetUp() override { Reopen(); }
    // Writes the database to its file and opens it.
    void Reopen() {
        // Closed first because a test that calls this again still has the file of SetUp open.
        // Upload takes its length from database, so a change without this call would leave the
        // length and the file at odds.
        bench.state.m_packageFile.Close();
        ASSERT_TRUE(bench.state.m_packageFile.OpenForReading(
            dir.Write("db.bin", BuildDatabaseOnlyFile(database))));
    }
    UploadOutcome Upload(bool logEnabled) {
        FileBytes package(bench.state.m_packageFile);
        return SendGpsDatabase(bench.state.m_port, bench.state.view(), package, 0,
                               static_cast<uint32_t>(database.data.size() + kDbTailSize),
                               kDbKindDated,
                               {logEnabled, log.string(), bench.state.m_transferLogPrefix})
            .outcome;
    }

    // Raises a stop when what the host wrote ends with trigger, and expects the upload to have
    // sent exactly sent by its end.
    void ExpectStop(const Bytes& trigger, const Bytes& sent) {
        // Ticks about a second apart: an erase that the stop did not end would last a minute.
        std::vector<ReplyChunk> erase(60, ReplyChunk{900, {'.'}});
        erase.push_back(ReplyChunk{900, kAckByte});
        // The script goes on to a good end, so an upload that missed the stop would finish and
        // fail the checks below instead of stopping for lack of answers.
        bench.device.script = Opening(erase) + Ack(database, 0) + Ack(database, 1) + End();
        platform::StopRequest stop;
        bench.state.m_port.SetStopRequest(&stop);
        bench.device.onWrite = [&stop, &trigger](testing::ScriptedPort& port,
                                                 std::span<const uint8_t> /*bytes*/) {
            // The size check keeps std::equal from reading before the start of written; the
            // reverse iterators then compare the last bytes with trigger.
            if (port.written.size() >= trigger.size() &&
                std::equal(trigger.rbegin(), trigger.rend(), port.written.rbegin())) {
                stop.Raise();
            }
        };

        EXPECT_EQ(Upload(true), UploadOutcome::Aborted);
        EXPECT_EQ(bench.Sent(), sent);
        EXPECT_EQ(ReadAll(log).find("No response"), std::string::npos);
        // The stop and the trigger end with this call while the bench lives on, so the port and
        // the hook must let go of them here.
        bench.state.m_port.SetStopRequest(nullptr);
        bench.device.onWrite = {};
    }

    // The order counts: log is made from dir, and dir is destroyed after bench, which holds a file
    // open in it.
    testing::TempDir dir;
    DatabasePart database = Database();
    ScriptedBench bench;
    std::filesystem::path log = dir.Path() / "test_log.txt";
};

TEST_F(DatabaseUploadBench, EraseTicksMoveTheBarBeyond33) {
    constexpr uint32_t kTicks = 30;
    constexpr uint32_t kManyPackets = 32;
    database.data.resize(kManyPackets * kDbPacketSize);
    Reopen();
    std::vector<ReplyChunk> erase;
    for (uint32_t i = 0; i < kTicks; ++i) {
        erase.push_back(ReplyChunk{900, {kNak}});  // any byte but ACK is a tick, NAK too
    }
    erase.push_back(ReplyChunk{900, kAckByte});
    std::vector<ScriptStep> script = Opening(erase, testing::LittleEndian(kManyPackets, 2));
    for (uint32_t k = 0; k < kManyPackets; ++k) {
        script = script + Ack(database, k);
    }
    bench.device.script = script + End();

    EXPECT_EQ(Upload(false), UploadOutcome::EndAcknowledged);
    // The range is nB + nB / 512 + 40 = 72; the ticks push the later positions beyond it, where
    // the bar stays full.
    constexpr uint32_t kUpper = kManyPackets + 40;
    // The positions up to the erase. With 30 ticks the loop below adds 34 to 63, the three steps
    // after the erase are 65, 67 and 70, and the packets give 70, 71 and then 72 thirty times,
    // before the closing 72.
    std::vector<uint32_t> expected = {5, 10, 17, 20, 23, 25, 27, 30, 32, 33};
    for (uint32_t t = 1; t <= kTicks; ++t) {
        expected.push_back(33 + t);
    }
    expected.insert(expected.end(), {35 + kTicks, 37 + kTicks, 40 + kTicks});
    for (uint32_t k = 0; k < kManyPackets; ++k) {
        expected.push_back(std::min(40 + kTicks + k, kUpper));
    }
    expected.push_back(kUpper);
    EXPECT_EQ(bench.Positions(), expected);
    EXPECT_EQ(bench.view.ProgressUpper(), kUpper);
}

// A stop ends the upload between two erase ticks or after a packet's answer; no "END" follows,
// and the log tells of no missing answer to one.
TEST_F(DatabaseUploadBench, StopBetweenEraseTicksSendsNoEnd) {
    ExpectStop(B("CLR"), B("SYN") + B("DBW") + kWordBytes + kAckByte + kVersionBytes + kAckByte +
                             kCountBytes + kAckByte + B("CLR"));
}

TEST_F(DatabaseUploadBench, StopAfterTheLastPacketSendsNoEnd) {
    ExpectStop(Packet(database, kPackets - 1),
               kSentOpening + Packet(database, 0) + Packet(database, 1));
}

TEST_F(DatabaseUploadBench, NoLogFileWhenLoggingIsOff) {
    bench.device.script =
        Opening() + Nak(database, 0, 1) + Ack(database, 0) + Ack(database, 1) + End(kNakByte);
    EXPECT_EQ(Upload(false), UploadOutcome::EndNotAcknowledged);
    // ReadAll could not tell a missing file from an empty one.
    EXPECT_FALSE(std::filesystem::exists(log));
}

TEST_F(DatabaseUploadBench, SecondUploadAppendsToTheLog) {
    // One script serves both uploads: its second half answers the second call. Just the first has
    // a refused packet, so the log shows which lines belong to which run.
    bench.device.script = Opening() + Nak(database, 0, 1) + Ack(database, 0) + Ack(database, 1) +
                          End() + Opening() + Ack(database, 0) + Ack(database, 1) + End();
    EXPECT_EQ(Upload(true), UploadOutcome::EndAcknowledged);
    EXPECT_EQ(Upload(true), UploadOutcome::EndAcknowledged);
    EXPECT_EQ(ReadAll(log),
              "--- Start DB writing...\r\nNAK or other = 21 at packetcnt=0\r\n"
              "--- Start DB writing...\r\n");
}

TEST_F(DatabaseUploadBench, DatabaseOfMoreThan65535PacketsFailsItsCountExchange) {
    database.data.assign(65536 * kDbPacketSize, 0x11);
    Reopen();
    // The device echoes the two zero bytes it was sent, and the exchange still fails: five tries
    // with a NAK between them, hence four NAKs.
    const Bytes count = {0, 0};  // 65536 in 16 bits
    bench.device.script =
        std::vector<ScriptStep>{Step(B("SYN"), B("SYN")),           Step(B("DBW"), B("RDY")),
                                Step(kWordBytes, kWordBytes),       Silent(kAckByte),
                                Step(kVersionBytes, kVersionBytes), Silent(kAckByte)} +
        std::vector<ScriptStep>(5, Step(count, count));
    EXPECT_EQ(Upload(false), UploadOutcome::Aborted);
    EXPECT_EQ(bench.WritesOf(kNakByte), 4U);
}

}  // namespace
}  // namespace vantel
