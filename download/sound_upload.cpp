/*
 * Transfers sound data from a package to a device over a serial port, as one fixed sequence of
 * exchanges ending in a run of packets and a closing word. One UploadLink carries the sequence and
 * remembers where it gave up; a step that returns false ends the transfer with Aborted, which
 * reports that record. SendPackets calls back into BuildPacket before an attempt, so packets are
 * read from the package as they are needed.
 */
#include <algorithm>
#include <array>
#include <utility>

#include "download/upload_link.h"
#include "download/upload_protocol.h"
#include "firmware/bit_pairs.h"
#include "firmware/byte_order.h"
#include "firmware/package_layout.h"

namespace vantel {
namespace {

using upload::PacketRun;
using upload::ProgressBar;
using upload::Stage;
using upload::UploadLink;

constexpr uint32_t kGreetingDeadlineMs = 200;
constexpr uint32_t kSecondGreetingDeadlineMs = 1000;  // the device switches to sound reception
constexpr uint32_t kReadyDeadlineMs = 200;
constexpr uint32_t kCountEchoDeadlineMs = 200;
constexpr uint32_t kGoSignalDeadlineMs = 200;
constexpr uint32_t kPacketAckDeadlineMs = 3000;
constexpr uint32_t kEndAckDeadlineMs = 200;
constexpr size_t kCountMessageSize = 2;
// Bytes of a packet that the file does not have.
constexpr uint8_t kSoundFillByte = 0xFF;

// Packet k as it goes out: the package's bytes (0xFF where the package ends), regrouped.
void BuildPacket(PackageBytes& package, uint64_t offset, uint32_t k, std::span<uint8_t> packet) {
    // Filling comes first: whatever the read leaves untouched, or the whole packet when no read is
    // made, stays at the fill byte.
    std::fill(packet.begin(), packet.end(), kSoundFillByte);
    // With offset 4096, packet 3 starts at 4096 + 3 * 1024 = 7168.
    const uint64_t start = offset + uint64_t{k} * kSoundPacketSize;
    // The read takes a signed position; a start beyond that range would turn negative in the cast.
    if (std::in_range<int64_t>(start)) {
        package.ReadSome(static_cast<int64_t>(start), packet);
    }
    // Fill bytes are regrouped too. The checksum is computed after the build callback returns, so
    // it covers the regrouped bytes.
    RegroupBitPairs(packet.data(), packet.size(), kSoundRegroupConstant);
}

}  // namespace

UploadResult SendSoundData(CSerialPort& port, ProgressObserver& observer, PackageBytes& package,
                           std::string_view sectionTag, uint64_t offset, uint32_t length,
                           uint8_t allowance) {
    ProgressBar bar(observer);
    UploadLink link(port, bar);
    // Integer division keeps the header steps within the allowance: 100 gives 12, so the bar goes
    // through 24, 36, 48, 72 and 84 before it reaches 100.
    const uint64_t eighth = allowance / 8;

    bar.SetPos(eighth * 2);
    // Checked before the port is used; the result then carries DeviceAct::None and zero attempts.
    if (sectionTag != kSoundSectionName) {
        return link.Aborted();
    }
    bar.SetPos(eighth * 3);
    const auto packetCount = static_cast<uint16_t>(length / kSoundPacketSize);
    bar.SetPos(eighth * 4);

    if (!link.Greet(kGreetingDeadlineMs, {})) {
        return link.Aborted();
    }
    link.SendWord(Stage::Start, upload::kWordVwu);
    bar.SetPos(eighth * 6);
    // The device greets again once it has switched to sound reception.
    if (!link.AwaitWord(Stage::Start, kSecondGreetingDeadlineMs, kWordSyn)) {
        return link.Aborted();
    }
    // AwaitWord reads just three bytes, so leftovers of the greeting would shift the "RDY" that is
    // waited for next.
    link.DiscardReceived();
    link.SendWord(Stage::Ready, kWordSyn);
    if (!link.AwaitWord(Stage::Ready, kReadyDeadlineMs, upload::kWordRdy)) {
        return link.Aborted();
    }
    bar.SetPos(eighth * 7);
    link.DiscardReceived();
    // Low byte first: 300 packets go out as 2C 01, and the echo is decoded in the same order.
    const auto count = LittleEndianBytes<kCountMessageSize>(packetCount);
    if (!link.ExchangeEcho({.stage = Stage::Count,
                            .message = count,
                            .expected = packetCount,
                            .mode = upload::WriteMode::Block,
                            .deadlineMs = kCountEchoDeadlineMs,
                            .sentMark = std::nullopt})) {
        return link.Aborted();
    }
    bar.SetPos(allowance);
    if (!link.AwaitGo(kGoSignalDeadlineMs)) {
        return link.Aborted();
    }
    // A byte left over from the go signal would otherwise be read as the answer to packet 0.
    link.DiscardReceived();

    std::array<uint8_t, kSoundPacketSize> packet{};
    PacketRun run;
    run.count = packetCount;
    run.deadlineMs = kPacketAckDeadlineMs;
    // The packets continue the bar where the header steps left it.
    run.base = allowance;
    run.build = [&package, offset](uint32_t k, std::span<uint8_t> bytes) {
        BuildPacket(package, offset, k, bytes);
    };
    if (!link.SendPackets(packet, run)) {
        return link.Aborted();
    }
    // An empty optional never equals kAck, so silence after "END" also counts as not acknowledged.
    return link.Result(link.Close(kEndAckDeadlineMs) == kAck ? UploadOutcome::EndAcknowledged
                                                             : UploadOutcome::EndNotAcknowledged);
}

}  // namespace vantel
