/*
 * Drives SendSoundData against a scripted device and checks the exact bytes sent, the outcome and,
 * where given, the progress positions. A test writes a made-up file to a temporary folder, opens
 * it through bench.state.m_packageFile, hands the device its script and then starts the upload.
 * Regrouped works out the expected packets from the same file bytes, so script and expectation
 * agree on regrouping, filling and checksum. A table covers the outcomes; two separate tests cover
 * the port left open and a file that ends inside a packet.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download/upload_protocol.h"
#include "firmware/bit_pairs.h"
#include "firmware/package_layout.h"
#include "testkit/temp_dir.h"
#include "tests/download/upload_script.h"

namespace vantel {
namespace {

using testing::B;
using testing::Bytes;
using testing::kAckByte;
using testing::kNakByte;
using testing::ScriptedBench;
using testing::ScriptStep;
using testing::Silent;
using testing::Step;
using testing::WithChecksum;
using testing::operator+;

constexpr uint8_t kAllowance = 40;
constexpr uint32_t kOffset = 100;                         // where the sound data starts in the file
// The 300 bytes of the remainder are not sent: kCount announces 2 packets and no script expects a
// third.
constexpr uint32_t kLength = 2 * kSoundPacketSize + 300;  // two whole packets and a remainder

// A file with kOffset bytes of something else, then the sound data.
Bytes SoundFile() {
    // A read that starts too early would pick up these 0xEE bytes and change packet 0.
    Bytes file(kOffset, 0xEE);
    for (uint32_t i = 0; i < kLength; ++i) {
        // i * 13 alone repeats every 256 bytes. Adding i / 256 makes byte 0 a 0 and byte 256 a 1,
        // so data taken from the wrong block shows.
        file.push_back(static_cast<uint8_t>(i * 13 + i / 256));
    }
    return file;
}

// Packet k as the device must receive it: regrouped, 0xFF where the file ends.
Bytes Regrouped(const Bytes& file, uint32_t k) {
    Bytes packet(kSoundPacketSize, 0xFF);
    const size_t start = kOffset + size_t{k} * kSoundPacketSize;
    for (size_t i = 0; i < packet.size() && start + i < file.size(); ++i) {
        packet[i] = file[start + i];
    }
    // Filling comes first, so the 0xFF bytes are regrouped too. The checksum comes last and covers
    // the bytes as they go over the wire.
    RegroupBitPairs(packet.data(), packet.size(), kSoundRegroupConstant);
    return WithChecksum(packet);
}

// The packet count 2 in two bytes, low byte first: 02 00.
const Bytes kCount = testing::LittleEndian(2, 2);

// The exchange before the first packet. The device echoes the count, and the host's ACK is itself
// answered by an ACK before data flows.
std::vector<ScriptStep> Opening() {
    return {Step(B("SYN"), B("SYN")), Step(B("VWU"), B("SYN")), Step(B("SYN"), B("RDY")),
            Step(kCount, kCount), Step(kAckByte, kAckByte)};
}
// The host's half of Opening, joined. It reads kCount during static initialization, so kCount has
// to stay defined above it.
const Bytes kSentOpening = B("SYN") + B("VWU") + B("SYN") + kCount + kAckByte;

struct SoundCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture. They get the file as
    // an argument and work out the packets from it.
    std::vector<ScriptStep> (*script)(const Bytes& file);
    UploadOutcome outcome;
    Bytes (*sent)(const Bytes& file);
    std::vector<uint32_t> positions = {};  // checked when given
    const char* tag = "SDB";
};

// A NAK makes the host send the same packet again, while silence after a packet ends the upload
// without a second try. The wrong section name SDX is refused before a byte goes out at the
// transfer speed, yet after the bar has moved to 10.
const SoundCase kSoundCases[] = {
    {"SoundDataArrivesRegrouped",
     [](const Bytes& f) {
         return Opening() + std::vector<ScriptStep>{Step(Regrouped(f, 0), kAckByte),
                                                    Step(Regrouped(f, 1), kAckByte),
                                                    Step(B("END"), kAckByte)};
     },
     UploadOutcome::EndAcknowledged,
     [](const Bytes& f) { return kSentOpening + Regrouped(f, 0) + Regrouped(f, 1) + B("END"); },
     {10, 15, 20, 30, 35, 40, 40, 41}},
    // The bar steps back one packet for a rejection, never below the allowance.
    {"RejectedPacketIsRebuiltIdentically",
     [](const Bytes& f) {
         return Opening() + std::vector<ScriptStep>{
                                Step(Regrouped(f, 0), kNakByte), Step(Regrouped(f, 0), kAckByte),
                                Step(Regrouped(f, 1), kNakByte), Step(Regrouped(f, 1), kAckByte),
                                Step(B("END"), kAckByte)};
     },
     UploadOutcome::EndAcknowledged,
     [](const Bytes& f) {
         return kSentOpening + Regrouped(f, 0) + Regrouped(f, 0) + Regrouped(f, 1) +
                Regrouped(f, 1) + B("END");
     },
     {10, 15, 20, 30, 35, 40, 40, 40, 40, 41}},
    {"FifthRejectionAborts",
     [](const Bytes& f) {
         // Five NAKs use up the tries: packet 0 goes out five times, and neither packet 1 nor END
         // follows.
         return Opening() + std::vector<ScriptStep>(5, Step(Regrouped(f, 0), kNakByte));
     },
     UploadOutcome::Aborted,
     [](const Bytes& f) {
         return kSentOpening + Regrouped(f, 0) + Regrouped(f, 0) + Regrouped(f, 0) +
                Regrouped(f, 0) + Regrouped(f, 0);
     }},
    {"SilenceAfterAPacketAbortsAtOnce", [](const Bytes&) { return Opening(); },
     UploadOutcome::Aborted, [](const Bytes& f) { return kSentOpening + Regrouped(f, 0); }},
    {"SectionNameMustBeSdb",
     [](const Bytes&) { return Opening(); },
     UploadOutcome::Aborted,
     [](const Bytes&) { return Bytes{}; },
     {10},
     "SDX"},
    {"NoSecondGreeting",
     [](const Bytes&) {
         // Without an answer to VWU the host gives up and does not repeat it.
         return std::vector<ScriptStep>{Step(B("SYN"), B("SYN")), Silent(B("VWU"))};
     },
     UploadOutcome::Aborted, [](const Bytes&) { return B("SYN") + B("VWU"); }},
    {"FiveWrongCountEchoesAbort",
     [](const Bytes&) {
         // The echo 03 00 differs from the 02 00 sent. The first four wrong echoes each bring a
         // NAK and the count again, the fifth brings nothing more: five counts, four NAKs.
         return std::vector<ScriptStep>{Step(B("SYN"), B("SYN")), Step(B("VWU"), B("SYN")),
                                        Step(B("SYN"), B("RDY"))} +
                std::vector<ScriptStep>(5, Step(kCount, testing::LittleEndian(3, 2)));
     },
     UploadOutcome::Aborted,
     [](const Bytes&) {
         return B("SYN") + B("VWU") + B("SYN") + kCount + kNakByte + kCount + kNakByte + kCount +
                kNakByte + kCount + kNakByte + kCount;
     }},
    {"EndAnsweredByNak",
     [](const Bytes& f) {
         // Both packets were accepted, so a refused END has an outcome of its own, and END is not
         // repeated.
         return Opening() + std::vector<ScriptStep>{Step(Regrouped(f, 0), kAckByte),
                                                    Step(Regrouped(f, 1), kAckByte),
                                                    Step(B("END"), kNakByte)};
     },
     UploadOutcome::EndNotAcknowledged,
     [](const Bytes& f) { return kSentOpening + Regrouped(f, 0) + Regrouped(f, 1) + B("END"); }},
};

// The leading :: is needed because a plain testing inside vantel means vantel::testing.
class SoundUploadTest : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SoundUploadTest, SendsExactlyTheExchangeUpToItsOutcome) {
    const SoundCase& c = GetParam();
    testing::TempDir dir;
    const Bytes file = SoundFile();
    ScriptedBench bench;
    ASSERT_TRUE(bench.state.m_packageFile.OpenForReading(dir.Write("sound.bin", file)));
    FileBytes package(bench.state.m_packageFile);
    bench.device.script = c.script(file);

    EXPECT_EQ(SendSoundData(bench.state.m_port, bench.state.view(), package, c.tag, kOffset,
                            kLength, kAllowance)
                  .outcome,
              c.outcome);
    // Sent joins the writes, so this checks bytes and their order, not how they are split into
    // writes.
    EXPECT_EQ(bench.Sent(), c.sent(file));
    if (!c.positions.empty()) {
        EXPECT_EQ(bench.Positions(), c.positions);
    }
}

// GoogleTest builds the test name from this string, so a case name may hold only letters, digits
// and underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(Cases, SoundUploadTest, ::testing::ValuesIn(kSoundCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(SoundUpload, LeavesThePortOpenAfterItsClosingExchange) {
    testing::TempDir dir;
    const Bytes file = SoundFile();
    ScriptedBench bench;
    ASSERT_TRUE(bench.state.m_packageFile.OpenForReading(dir.Write("sound.bin", file)));
    FileBytes package(bench.state.m_packageFile);
    bench.device.script = Opening() + std::vector<ScriptStep>{Step(Regrouped(file, 0), kAckByte),
                                                              Step(Regrouped(file, 1), kAckByte),
                                                              Step(B("END"), kAckByte)};
    EXPECT_EQ(SendSoundData(bench.state.m_port, bench.state.view(), package, "SDB", kOffset,
                            kLength, kAllowance)
                  .outcome,
              UploadOutcome::EndAcknowledged);
    // Even an acknowledged END does not close the port; that is left to the caller.
    EXPECT_TRUE(bench.state.m_port.IsOpen());
}

TEST(SoundUpload, PacketThatTheFileEndsInsideIsFilledWithFfBeforeRegrouping) {
    testing::TempDir dir;
    Bytes file = SoundFile();
    // Packet 1 keeps 476 bytes of data and is filled up with 0xFF. kLength is still passed in
    // full, so the count stays 2.
    file.resize(kOffset + kSoundPacketSize + 476);
    ScriptedBench bench;
    ASSERT_TRUE(bench.state.m_packageFile.OpenForReading(dir.Write("sound.bin", file)));
    FileBytes package(bench.state.m_packageFile);
    bench.device.script = Opening() + std::vector<ScriptStep>{Step(Regrouped(file, 0), kAckByte),
                                                              Step(Regrouped(file, 1), kAckByte),
                                                              Step(B("END"), kAckByte)};
    EXPECT_EQ(SendSoundData(bench.state.m_port, bench.state.view(), package, "SDB", kOffset,
                            kLength, kAllowance)
                  .outcome,
              UploadOutcome::EndAcknowledged);
    EXPECT_EQ(bench.Sent(), kSentOpening + Regrouped(file, 0) + Regrouped(file, 1) + B("END"));
}

}  // namespace
}  // namespace vantel
