#include <algorithm>
#include <array>

#include "download/upload_link.h"
#include "download/upload_protocol.h"
#include "firmware/bit_pairs.h"
#include "firmware/package_layout.h"

namespace vantel {
namespace {

using upload::AnswerBuffer;
using upload::kSpace;
using upload::ProgressBar;
using upload::RetryCounter;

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

// The count message and its echo, at most five attempts; false aborts.
bool ExchangeCount(CSerialPort& port, uint16_t packetCount, AnswerBuffer& answer) {
    const std::array<uint8_t, kCountMessageSize> message = {static_cast<uint8_t>(packetCount),
                                                            static_cast<uint8_t>(packetCount >> 8)};
    RetryCounter retries;
    for (;;) {
        answer.Clear(kCountMessageSize, 0);
        port.WriteBytes(message.data(), static_cast<int>(message.size()));
        if (!answer.ReadWithin(port, kCountEchoDeadlineMs, kCountMessageSize)) {
            if (retries.Exhausted()) {
                return false;
            }
            continue;
        }
        if (answer.Number16() == packetCount) {
            port.WriteByte(kAck);
            return true;
        }
        if (retries.Exhausted()) {
            return false;
        }
        port.WriteByte(kNak);
    }
}

// Packet k as it goes out: the file's bytes (0xFF where the file ends), regrouped.
void BuildPacket(platform::BinaryFile& file, uint64_t offset, uint32_t k,
                 std::span<uint8_t, kSoundPacketSize> packet) {
    std::fill(packet.begin(), packet.end(), kSoundFillByte);
    const uint64_t start = offset + uint64_t{k} * kSoundPacketSize;
    if (file.Seek(static_cast<int64_t>(start), platform::SeekOrigin::Begin) ==
        static_cast<int64_t>(start)) {
        file.Read(packet);
    }
    RegroupBitPairs(packet.data(), packet.size(), kSoundRegroupConstant);
}

}  // namespace

UploadOutcome SendSoundData(CQuillonState& state, std::string_view sectionTag, uint64_t offset,
                            uint32_t length, uint8_t allowance) {
    CSerialPort& port = state.m_port;
    ProgressBar bar(state.view());
    const uint64_t eighth = allowance / 8;
    AnswerBuffer answer;

    state.m_packageFile.Seek(static_cast<int64_t>(offset), platform::SeekOrigin::Begin);
    bar.SetPos(eighth * 2);
    if (sectionTag != kSoundSectionName) {
        return UploadOutcome::Aborted;
    }
    bar.SetPos(eighth * 3);
    const auto packetCount = static_cast<uint16_t>(length / kSoundPacketSize);
    bar.SetPos(eighth * 4);

    if (!upload::FindUploadDevice(port)) {
        return UploadOutcome::Aborted;
    }
    port.OpenPort(port.m_portName, kTransferBaud);
    WriteWord(port, kWordSyn);
    answer.Clear(3, 0);
    if (!answer.ReadWithin(port, kGreetingDeadlineMs, 3) || !answer.Holds(kWordSyn)) {
        return UploadOutcome::Aborted;
    }
    port.Purge(platform::kPurgeAll);
    WriteWord(port, upload::kWordVwu);
    bar.SetPos(eighth * 6);
    // The device greets again once it has switched to sound reception.
    answer.Clear(3, 0);
    if (!answer.ReadWithin(port, kSecondGreetingDeadlineMs, 3) || !answer.Holds(kWordSyn)) {
        return UploadOutcome::Aborted;
    }
    port.Purge(platform::kPurgeAll);
    WriteWord(port, kWordSyn);
    answer.Clear(3, kSpace);
    if (!answer.ReadWithin(port, kReadyDeadlineMs, 3) || !answer.Holds(upload::kWordRdy)) {
        return UploadOutcome::Aborted;
    }
    bar.SetPos(eighth * 7);
    port.Purge(platform::kPurgeAll);
    if (!ExchangeCount(port, packetCount, answer)) {
        return UploadOutcome::Aborted;
    }
    bar.SetPos(allowance);
    uint8_t go = kSpace;
    if (!port.ReadByteWithin(kGoSignalDeadlineMs, go) || go == kNak) {
        return UploadOutcome::Aborted;
    }
    port.Purge(platform::kPurgeAll);

    RetryCounter retries;
    std::array<uint8_t, kSoundPacketSize> packet{};
    for (uint32_t k = 0; k < packetCount;) {
        // A rejected packet is read and regrouped again, so it goes out exactly as before.
        BuildPacket(state.m_packageFile, offset, k, packet);
        port.WriteBytes(packet.data(), static_cast<int>(packet.size()));
        port.WriteByte(upload::Checksum(packet));
        uint8_t reply = 0;
        if (!port.ReadByteWithin(kPacketAckDeadlineMs, reply)) {
            return UploadOutcome::Aborted;
        }
        if (reply == kAck) {
            retries.Reset();
            bar.SetPos(uint64_t{allowance} + k);
            ++k;
            continue;
        }
        if (retries.Exhausted()) {
            return UploadOutcome::Aborted;
        }
        bar.SetPos(uint64_t{allowance} + (k == 0 ? 0 : k - 1));
    }

    port.Purge(platform::kPurgeAll);
    WriteWord(port, kWordEnd);
    uint8_t reply = kSpace;
    const bool acknowledged = port.ReadByteWithin(kEndAckDeadlineMs, reply) && reply == kAck;
    return acknowledged ? UploadOutcome::EndAcknowledged : UploadOutcome::EndNotAcknowledged;
}

}  // namespace vantel
