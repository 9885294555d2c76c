/*
 * Checks the serial exchange that uploads one firmware image, byte for byte, against a scripted
 * device. One set of helpers builds the device's steps and another the bytes expected from the
 * host, both cut into the same phases of opening, count, packets and end, so that a case replaces
 * just the phase it wants to go wrong. SendFirmwareImage runs on a ScriptedBench whose script must
 * be in place before the call. The tests then compare the outcome, the bytes sent, the progress
 * and whether the port is still open. Further tables cover the reported reason for giving up and
 * the moment a stop takes effect.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "download/upload_protocol.h"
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

// The two progress figures show in the expected positions. The DSP goes from the base, 100, to 140
// in steps of 8 and then reports its packets at 140 and 141. The UI goes from 10 to 40 in steps of
// 5 and then reports 40 and 41, so the base does not enter there.
constexpr uint8_t kAllowance = 40;
constexpr uint32_t kBase = 100;
// With two packets a case can let the first one through and have the second fail, which tells a
// packet's index apart from a mere zero.
constexpr uint32_t kPackets = 2;

// Byte j is i * 7 + j cut to 8 bits. Packet 0 starts 0, 1, 2 and packet 1 starts 7, 8, 9, so a
// packet sent out of turn shows in the compared bytes.
Bytes PacketData(uint32_t i) {
    Bytes data(kImagePacketSize);
    for (size_t j = 0; j < data.size(); ++j) {
        data[j] = static_cast<uint8_t>(i * 7 + j);
    }
    return data;
}

// Lays the packets end to end, so that packet i read from the image equals the PacketData(i) from
// which the scripts and expected bytes are built.
Bytes Image(uint32_t packets) {
    Bytes image;
    for (uint32_t i = 0; i < packets; ++i) {
        image = image + PacketData(i);
    }
    return image;
}

// Two zero bytes, then the number with its low byte first: 2 gives 0, 0, 2, 0. The number has 16
// bits, so the case of 65536 packets expects Count(0).
Bytes Count(uint32_t n) {
    return Bytes{0, 0} + testing::LittleEndian(n, 2);
}

// The GPS command ends in the DSP's own command, and both are answered with "M0A", while the UI
// has a command and an answer of its own.
Bytes Start(ImageKind kind) {
    switch (kind) {
        case ImageKind::Ui:
            return B("UWS");
        case ImageKind::Dsp:
            return B("DSW");
        case ImageKind::Gps:
            return B("FSWDSW");
    }
    // An enumeration can hold a value that no case names, so the function needs a return here as
    // well.
    return {};
}

Bytes Repeat(const Bytes& bytes, int times) {
    Bytes out;
    for (int i = 0; i < times; ++i) {
        out = out + bytes;
    }
    return out;
}

// The device's side of a whole transfer, in pieces a case can bend.
std::vector<ScriptStep> Opening(ImageKind kind, Bytes answer = {}) {
    // An empty answer stands for the usual one, so it cannot script a device that says nothing;
    // cases for that use Silent.
    if (answer.empty()) {
        answer = kind == ImageKind::Ui ? B("REN") : B("M0A");
    }
    // "RDY" is the device's reply to the host's ACK and not to the start command, so a script that
    // ends the opening early must leave out both.
    return {Step(B("SYN"), B("SYN")), Step(Start(kind), answer), Step(kAckByte, B("RDY"))};
}
std::vector<ScriptStep> CountAndGo(uint32_t n = kPackets) {
    // The device echoes the count, the host confirms the echo with an ACK, and the device gives
    // the go signal with an ACK of its own. The echo here is the right one; wrong echoes are
    // scripted in the cases.
    return {Step(Count(n), Count(n)), Step(kAckByte, kAckByte)};
}
std::vector<ScriptStep> Packet(uint32_t i) {
    // The number and the data are answered separately, so a case can reject either one. The
    // checksum covers the data and not the number.
    return {Step(testing::LittleEndian(i, 2), kAckByte),
            Step(WithChecksum(PacketData(i)), kAckByte)};
}
std::vector<ScriptStep> Closing() {
    // The answer decides between EndAcknowledged and EndNotAcknowledged. A script without this
    // piece is a device that stays silent at the end.
    return {Step(B("END"), kAckByte)};
}
std::vector<ScriptStep> Packets() {
    return Packet(0) + Packet(1);
}
std::vector<ScriptStep> Whole(ImageKind kind) {
    return Opening(kind) + CountAndGo() + Packets() + Closing();
}
std::vector<ScriptStep> Times(const ScriptStep& step, int times) {
    // Each attempt by the host uses up a step of the script, so five attempts need five copies.
    return std::vector<ScriptStep>(static_cast<size_t>(times), step);
}

// What the host sends, in the same pieces.
Bytes SentOpening(ImageKind kind) {
    // The ACK answers the device's reply to the start command. A host that gives up before it
    // sends something shorter, which the cases spell out.
    return B("SYN") + Start(kind) + kAckByte;
}
Bytes SentPacket(uint32_t i) {
    return testing::LittleEndian(i, 2) + WithChecksum(PacketData(i));
}
Bytes SentAfterCount() {
    // The leading ACK confirms the count's echo. The count itself is left out, so a case with
    // repeated counts can append this after the one that was echoed correctly.
    return kAckByte + SentPacket(0) + SentPacket(1) + B("END");
}
Bytes SentWhole(ImageKind kind) {
    return SentOpening(kind) + Count(kPackets) + SentAfterCount();
}

struct ImageCase {
    const char* name;
    ImageKind kind;
    // The section name has to suit the kind. A UI image without "MAI" or a DSP image without "DSP"
    // aborts right after the greeting, whereas a GPS image named other than "SUB" goes on without
    // a start command.
    const char* tag;
    std::vector<ScriptStep> script;
    UploadOutcome outcome;
    // The complete traffic from the host, so a NAK too many or too few fails the case.
    Bytes sent;
    std::vector<uint32_t> positions = {};  // checked when given
    // The number announced to the device. The source holds kPackets packets in each case, so a
    // larger number suits only a case that ends before the packets.
    uint32_t packets = kPackets;
};

// The count, a packet number and a packet get five attempts each, so four bad answers are
// forgiven. A wrong count echo is answered with a NAK, except after the fifth. Silence is handled
// differently: the count is sent again without a NAK, but after a packet number or a packet the
// upload aborts at once. With 65536 packets the count on the wire is 0, and even a faithful echo
// of it does not equal the real number.
const ImageCase kImageCases[] = {
    {"UiImageArrives",
     ImageKind::Ui,
     "MAI",
     Whole(ImageKind::Ui),
     UploadOutcome::EndAcknowledged,
     SentWhole(ImageKind::Ui),
     {10, 15, 20, 25, 30, 35, 40, 40, 41}},
    {"DspImageArrives",
     ImageKind::Dsp,
     "DSP",
     Whole(ImageKind::Dsp),
     UploadOutcome::EndAcknowledged,
     SentWhole(ImageKind::Dsp),
     {100, 108, 116, 124, 132, 140, 140, 141}},
    {"GpsImageArrives", ImageKind::Gps, "SUB", Whole(ImageKind::Gps),
     UploadOutcome::EndAcknowledged, SentWhole(ImageKind::Gps)},
    {"GpsStartMayBeAnsweredWithM0At", ImageKind::Gps, "SUB",
     Opening(ImageKind::Gps, {0x4D, 0x30, 0x40}) + CountAndGo() + Packets() + Closing(),
     UploadOutcome::EndAcknowledged, SentWhole(ImageKind::Gps)},
    {"DspStartIsNotAnsweredWithM0At", ImageKind::Dsp, "DSP",
     Opening(ImageKind::Dsp, {0x4D, 0x30, 0x40}), UploadOutcome::Aborted,
     B("SYN") + B("DSW") + kNakByte},
    // The device readies itself after the greeting; the host waits for "RDY" up to 300 ms.
    {"GpsWithoutSubSendsNoStartCommand", ImageKind::Gps, "GPS",
     std::vector<ScriptStep>{{B("SYN"), {ReplyChunk{1, B("SYN")}, ReplyChunk{250, B("RDY")}}}} +
         CountAndGo() + Packets() + Closing(),
     UploadOutcome::EndAcknowledged, B("SYN") + Count(kPackets) + SentAfterCount()},
    {"UiImageNeedsItsSectionName", ImageKind::Ui, "DSP", Whole(ImageKind::Ui),
     UploadOutcome::Aborted, B("SYN")},
    {"DspImageNeedsItsSectionName", ImageKind::Dsp, "MAI", Whole(ImageKind::Dsp),
     UploadOutcome::Aborted, B("SYN")},
    {"NoGreetingEcho", ImageKind::Ui, "MAI", {Silent(B("SYN"))}, UploadOutcome::Aborted, B("SYN")},
    {"WrongStartAnswerGetsOneNak", ImageKind::Ui, "MAI", Opening(ImageKind::Ui, B("REX")),
     UploadOutcome::Aborted, B("SYN") + B("UWS") + kNakByte},
    {"MissingStartAnswerGetsNothing",
     ImageKind::Ui,
     "MAI",
     {Step(B("SYN"), B("SYN")), Silent(B("UWS"))},
     UploadOutcome::Aborted,
     B("SYN") + B("UWS")},
    {"NoReady",
     ImageKind::Dsp,
     "DSP",
     {Step(B("SYN"), B("SYN")), Step(B("DSW"), B("M0A")), Silent(kAckByte)},
     UploadOutcome::Aborted,
     SentOpening(ImageKind::Dsp)},
    {"FourWrongCountEchoesAreForgiven", ImageKind::Ui, "MAI",
     Opening(ImageKind::Ui) + Times(Step(Count(kPackets), Count(kPackets + 1)), 4) + CountAndGo() +
         Packets() + Closing(),
     UploadOutcome::EndAcknowledged,
     SentOpening(ImageKind::Ui) + Repeat(Count(kPackets) + kNakByte, 4) + Count(kPackets) +
         SentAfterCount()},
    {"FifthWrongCountEchoAbortsWithoutNak", ImageKind::Ui, "MAI",
     Opening(ImageKind::Ui) + Times(Step(Count(kPackets), Count(kPackets + 1)), 5),
     UploadOutcome::Aborted,
     SentOpening(ImageKind::Ui) + Repeat(Count(kPackets) + kNakByte, 4) + Count(kPackets)},
    {"CountEchoWithNonZeroLeadingBytesIsWrong", ImageKind::Ui, "MAI",
     Opening(ImageKind::Ui) + Times(Step(Count(kPackets), Bytes{1, 0, kPackets, 0}), 5),
     UploadOutcome::Aborted,
     SentOpening(ImageKind::Ui) + Repeat(Count(kPackets) + kNakByte, 4) + Count(kPackets)},
    {"SilentCountIsRetriedWithoutNak", ImageKind::Ui, "MAI",
     Opening(ImageKind::Ui) + Times(Silent(Count(kPackets)), 5), UploadOutcome::Aborted,
     SentOpening(ImageKind::Ui) + Repeat(Count(kPackets), 5)},
    // Each echo comes in two halves with a pause longer than the read interval; the second halves
    // come after the last attempt, so none of them completes a later echo.
    {"SplitCountEchoCostsAnAttempt", ImageKind::Ui, "MAI",
     Opening(ImageKind::Ui) +
         Times({Count(kPackets), {ReplyChunk{1, {0, 0}}, ReplyChunk{400, {kPackets, 0}}}}, 5),
     UploadOutcome::Aborted,
     SentOpening(ImageKind::Ui) + Repeat(Count(kPackets) + kNakByte, 4) + Count(kPackets)},
    {"ImageOfMoreThan65535PacketsCannotBeAnnounced",
     ImageKind::Ui,
     "MAI",
     Opening(ImageKind::Ui) + Times(Step(Count(0), Count(0)), 5),
     UploadOutcome::Aborted,
     SentOpening(ImageKind::Ui) + Repeat(Count(0) + kNakByte, 4) + Count(0),
     {},
     65536},
    {"GoSignalNak", ImageKind::Ui, "MAI",
     Opening(ImageKind::Ui) +
         std::vector<ScriptStep>{Step(Count(kPackets), Count(kPackets)), Step(kAckByte, kNakByte)},
     UploadOutcome::Aborted, SentOpening(ImageKind::Ui) + Count(kPackets) + kAckByte},
    {"GoSignalMissing", ImageKind::Ui, "MAI",
     Opening(ImageKind::Ui) + std::vector<ScriptStep>{Step(Count(kPackets), Count(kPackets))},
     UploadOutcome::Aborted, SentOpening(ImageKind::Ui) + Count(kPackets) + kAckByte},
    {"FourthPacketNakIsForgiven", ImageKind::Dsp, "DSP",
     Opening(ImageKind::Dsp) + CountAndGo() + Packet(0) +
         std::vector<ScriptStep>{Step(testing::LittleEndian(1, 2), kAckByte)} +
         Times(Step(WithChecksum(PacketData(1)), kNakByte), 4) +
         std::vector<ScriptStep>{Step(WithChecksum(PacketData(1)), kAckByte)} + Closing(),
     UploadOutcome::EndAcknowledged,
     SentOpening(ImageKind::Dsp) + Count(kPackets) + kAckByte + SentPacket(0) +
         testing::LittleEndian(1, 2) + Repeat(WithChecksum(PacketData(1)), 5) + B("END")},
    {"FifthPacketNakAborts", ImageKind::Dsp, "DSP",
     Opening(ImageKind::Dsp) + CountAndGo() + Packet(0) +
         std::vector<ScriptStep>{Step(testing::LittleEndian(1, 2), kAckByte)} +
         Times(Step(WithChecksum(PacketData(1)), kNakByte), 5),
     UploadOutcome::Aborted,
     SentOpening(ImageKind::Dsp) + Count(kPackets) + kAckByte + SentPacket(0) +
         testing::LittleEndian(1, 2) + Repeat(WithChecksum(PacketData(1)), 5)},
    {"RejectedPacketNumberIsSentAgain", ImageKind::Ui, "MAI",
     Opening(ImageKind::Ui) + CountAndGo() + Times(Step(testing::LittleEndian(0, 2), B("?")), 4) +
         Packets() + Closing(),
     UploadOutcome::EndAcknowledged,
     SentOpening(ImageKind::Ui) + Count(kPackets) + kAckByte +
         Repeat(testing::LittleEndian(0, 2), 4) + SentPacket(0) + SentPacket(1) + B("END")},
    {"FifthRejectedPacketNumberAborts", ImageKind::Ui, "MAI",
     Opening(ImageKind::Ui) + CountAndGo() + Times(Step(testing::LittleEndian(0, 2), kNakByte), 5),
     UploadOutcome::Aborted,
     SentOpening(ImageKind::Ui) + Count(kPackets) + kAckByte +
         Repeat(testing::LittleEndian(0, 2), 5)},
    {"SilenceAfterAPacketAbortsAtOnce", ImageKind::Ui, "MAI",
     Opening(ImageKind::Ui) + CountAndGo() + Packet(0) +
         std::vector<ScriptStep>{Step(testing::LittleEndian(1, 2), kAckByte)},
     UploadOutcome::Aborted,
     SentOpening(ImageKind::Ui) + Count(kPackets) + kAckByte + SentPacket(0) + SentPacket(1)},
    {"SilenceAfterAPacketNumberAbortsAtOnce", ImageKind::Ui, "MAI",
     Opening(ImageKind::Ui) + CountAndGo(), UploadOutcome::Aborted,
     SentOpening(ImageKind::Ui) + Count(kPackets) + kAckByte + testing::LittleEndian(0, 2)},
    {"EndAnsweredByNak", ImageKind::Gps, "SUB",
     Opening(ImageKind::Gps) + CountAndGo() + Packets() +
         std::vector<ScriptStep>{Step(B("END"), kNakByte)},
     UploadOutcome::EndNotAcknowledged, SentWhole(ImageKind::Gps)},
    {"EndNotAnswered", ImageKind::Ui, "MAI", Opening(ImageKind::Ui) + CountAndGo() + Packets(),
     UploadOutcome::EndNotAcknowledged, SentWhole(ImageKind::Ui)},
};

class FirmwareUploadTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(FirmwareUploadTest, SendsExactlyTheExchangeUpToItsOutcome) {
    const ImageCase& c = GetParam();
    ScriptedBench bench;
    bench.device.script = c.script;
    const Bytes image = Image(kPackets);
    MemoryPacketSource packets(image);

    const UploadOutcome outcome = SendFirmwareImage(bench.state.m_port, bench.state.view(), c.kind,
                                                    c.tag, packets, c.packets, kAllowance, kBase)
                                      .outcome;

    EXPECT_EQ(outcome, c.outcome);
    // Compares what was sent up to the end of the upload, so an aborted case also proves that
    // nothing followed the failed step.
    EXPECT_EQ(bench.Sent(), c.sent);
    if (!c.positions.empty()) {
        EXPECT_EQ(bench.Positions(), c.positions);
    }
    // A finished transfer closes its port; an aborted one leaves it to the worker.
    EXPECT_EQ(bench.state.m_port.IsOpen(), outcome == UploadOutcome::Aborted);
}

INSTANTIATE_TEST_SUITE_P(Cases, FirmwareUploadTest, ::testing::ValuesIn(kImageCases),
                         [](const auto& p) { return std::string(p.param.name); });

// An upload that gives up says at which step and what the device did there, for the reason a
// person is told.
struct GiveUpCase {
    const char* name;
    std::vector<ScriptStep> script;
    // Not the same in each case: a transfer that fails only at "END" has delivered its packets and
    // is EndNotAcknowledged, not Aborted.
    UploadOutcome outcome;
    // Fields that a case leaves out keep their defaults, and the test compares them too, so a
    // stray index or retry is caught.
    upload::WireStep step;
    DeviceAct act;
    // Counts the sends of the failed block, while the step's retry starts at 0: a fifth failure is
    // retry 4 and attempts 5.
    uint32_t attempts;
};

// Three kinds of failure are told apart: no bytes at all is Silent, a NAK is Rejected, and
// anything else that does not fit, such as "REX" or a false echo, is WrongAnswer. Packet indexes
// start at 0, so {Packet, 1, kPackets, 4} is the second of two packets at its fifth attempt.
const GiveUpCase kGiveUpCases[] = {
    {"NoGreetingEcho",
     {Silent(B("SYN"))},
     UploadOutcome::Aborted,
     {upload::Stage::Greeting},
     DeviceAct::Silent,
     1},
    {"WrongStartAnswer",
     Opening(ImageKind::Ui, B("REX")),
     UploadOutcome::Aborted,
     {upload::Stage::Start},
     DeviceAct::WrongAnswer,
     1},
    {"FifthWrongCountEcho",
     Opening(ImageKind::Ui) + Times(Step(Count(kPackets), Count(kPackets + 1)), 5),
     UploadOutcome::Aborted,
     {.stage = upload::Stage::Count, .retry = 4},
     DeviceAct::WrongAnswer,
     5},
    {"SilentCount",
     Opening(ImageKind::Ui) + Times(Silent(Count(kPackets)), 5),
     UploadOutcome::Aborted,
     {.stage = upload::Stage::Count, .retry = 4},
     DeviceAct::Silent,
     5},
    {"GoSignalNak",
     Opening(ImageKind::Ui) +
         std::vector<ScriptStep>{Step(Count(kPackets), Count(kPackets)), Step(kAckByte, kNakByte)},
     UploadOutcome::Aborted,
     {upload::Stage::Go},
     DeviceAct::Rejected,
     1},
    {"FifthPacketNak",
     Opening(ImageKind::Ui) + CountAndGo() + Packet(0) +
         std::vector<ScriptStep>{Step(testing::LittleEndian(1, 2), kAckByte)} +
         Times(Step(WithChecksum(PacketData(1)), kNakByte), 5),
     UploadOutcome::Aborted,
     {upload::Stage::Packet, 1, kPackets, 4},
     DeviceAct::Rejected,
     5},
    {"SilenceAfterAPacketNumber",
     Opening(ImageKind::Ui) + CountAndGo(),
     UploadOutcome::Aborted,
     {upload::Stage::PacketNumber, 0, kPackets},
     DeviceAct::Silent,
     1},
    {"EndAnsweredByNak",
     Opening(ImageKind::Ui) + CountAndGo() + Packets() +
         std::vector<ScriptStep>{Step(B("END"), kNakByte)},
     UploadOutcome::EndNotAcknowledged,
     {upload::Stage::End},
     DeviceAct::Rejected,
     1},
    {"EndNotAnswered",
     Opening(ImageKind::Ui) + CountAndGo() + Packets(),
     UploadOutcome::EndNotAcknowledged,
     {upload::Stage::End},
     DeviceAct::Silent,
     1},
};

class FirmwareGiveUpTest : public ::testing::TestWithParam<GiveUpCase> {};

TEST_P(FirmwareGiveUpTest, TellsWhereAndWhatTheDeviceDid) {
    const GiveUpCase& c = GetParam();
    ScriptedBench bench;
    bench.device.script = c.script;
    const Bytes image = Image(kPackets);
    MemoryPacketSource packets(image);

    // Kind, section name and base are fixed, so the cases differ in the device's script alone.
    const UploadResult result =
        SendFirmwareImage(bench.state.m_port, bench.state.view(), ImageKind::Ui, "MAI", packets,
                          kPackets, kAllowance, 0);

    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.step.stage, c.step.stage);
    EXPECT_EQ(result.step.index, c.step.index);
    EXPECT_EQ(result.step.count, c.step.count);
    EXPECT_EQ(result.step.retry, c.step.retry);
    EXPECT_EQ(result.act, c.act);
    EXPECT_EQ(result.attempts, c.attempts);
}

INSTANTIATE_TEST_SUITE_P(Cases, FirmwareGiveUpTest, ::testing::ValuesIn(kGiveUpCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A stop raised while the host writes a block takes effect once the block's answer is in: the
// upload sends nothing more, "END" least of all, and leaves the port to the worker.
struct StopCase {
    const char* name;
    Bytes trigger;  // the stop is raised when what the host wrote ends with these bytes
    Bytes sent;
};

// In the two cases within a packet the trigger is the data without its checksum, so the stop comes
// while the block is still incomplete. The expected bytes nevertheless hold the whole block. After
// the last packet all the data has arrived, and "END" is still held back.
const StopCase kStopCases[] = {
    // The opening runs on to the first packet number, whose answer is the first safe point.
    {"DuringTheOpening", B("UWS"),
     SentOpening(ImageKind::Ui) + Count(kPackets) + kAckByte + testing::LittleEndian(0, 2)},
    {"DuringAPacketNumber", testing::LittleEndian(1, 2),
     SentOpening(ImageKind::Ui) + Count(kPackets) + kAckByte + SentPacket(0) +
         testing::LittleEndian(1, 2)},
    {"DuringAPacket", PacketData(0),
     SentOpening(ImageKind::Ui) + Count(kPackets) + kAckByte + SentPacket(0)},
    {"DuringTheLastPacket", PacketData(kPackets - 1),
     SentOpening(ImageKind::Ui) + Count(kPackets) + kAckByte + SentPacket(0) + SentPacket(1)},
};

class FirmwareStopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(FirmwareStopTest, StopsAfterTheAnswerWithoutEnd) {
    const StopCase& c = GetParam();
    ScriptedBench bench;
    // The device would play the transfer through to the end, so an early end can come only from
    // the stop.
    bench.device.script = Whole(ImageKind::Ui);
    platform::StopRequest stop;
    bench.state.m_port.SetStopRequest(&stop);
    bench.device.onWrite = [&stop, &c](testing::ScriptedPort& port, std::span<const uint8_t>) {
        // Looks at the tail of all that was written so far, so a trigger may span several writes.
        // The length is tested first, because comparing backwards would otherwise run off the
        // front of a shorter record.
        if (port.written.size() >= c.trigger.size() &&
            std::equal(c.trigger.rbegin(), c.trigger.rend(), port.written.rbegin())) {
            stop.Raise();
        }
    };
    const Bytes image = Image(kPackets);
    MemoryPacketSource packets(image);

    EXPECT_EQ(SendFirmwareImage(bench.state.m_port, bench.state.view(), ImageKind::Ui, "MAI",
                                packets, kPackets, kAllowance, 0)
                  .outcome,
              UploadOutcome::Aborted);
    EXPECT_EQ(bench.Sent(), c.sent);
    // Shows that a stop leaves the port as other aborts do, which the worker relies on to close it
    // in one place.
    EXPECT_TRUE(bench.state.m_port.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Cases, FirmwareStopTest, ::testing::ValuesIn(kStopCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Without an announcement the upload gives up while it looks for a device, before a byte is
// written or the progress moves.
TEST(FirmwareUpload, AbortsWithoutADevice) {
    ScriptedBench bench;
    bench.device.announce.clear();
    MemoryPacketSource packets(Image(kPackets));
    EXPECT_EQ(SendFirmwareImage(bench.state.m_port, bench.state.view(), ImageKind::Ui, "MAI",
                                packets, kPackets, kAllowance, 0)
                  .outcome,
              UploadOutcome::Aborted);
    EXPECT_TRUE(bench.Writes().empty());
    EXPECT_TRUE(bench.Positions().empty());
}

TEST(FirmwareUpload, FileSourceCompletesTheLastPacketWithSpaces) {
    testing::TempDir dir;
    const Bytes image = Image(kPackets);
    // 700 bytes make one full packet of 512 and 188 bytes of a second, so the file ends inside
    // packet 1.
    const Bytes shortImage(image.begin(), image.begin() + 700);
    ScriptedBench bench;
    ASSERT_TRUE(bench.state.m_packageFile.OpenForReading(dir.Write("ui.bin", shortImage)));
    Bytes last(shortImage.begin() + kImagePacketSize, shortImage.end());
    // Adds 324 spaces to the 188 bytes left over, which is how the source has to complete the
    // packet.
    last.resize(kImagePacketSize, ' ');
    // The second packet is spelled out instead of using Packet(1), since its padded data, and with
    // it the checksum, is not that of PacketData(1).
    bench.device.script = Opening(ImageKind::Ui) + CountAndGo() + Packet(0) +
                          std::vector<ScriptStep>{Step(testing::LittleEndian(1, 2), kAckByte),
                                                  Step(WithChecksum(last), kAckByte)} +
                          Closing();
    // The bytes come from the open file during the upload, so m_packageFile must stay open until
    // the call returns. The offset 0 below makes the image begin at the first byte.
    FileBytes package(bench.state.m_packageFile);
    PackagePacketSource packets(package, 0);

    EXPECT_EQ(SendFirmwareImage(bench.state.m_port, bench.state.view(), ImageKind::Ui, "MAI",
                                packets, kPackets, kAllowance, 0)
                  .outcome,
              UploadOutcome::EndAcknowledged);
    // The data is looked for without its checksum, as it goes out in a write of its own. One such
    // write means the packet was accepted at the first attempt.
    EXPECT_EQ(bench.WritesOf(last), 1U);
}

}  // namespace
}  // namespace vantel
