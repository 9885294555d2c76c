#include <algorithm>
#include <array>

#include "download/upload_link.h"
#include "download/upload_protocol.h"

namespace vantel {
namespace {

using upload::AnswerBuffer;
using upload::kSpace;
using upload::ProgressBar;
using upload::RetryCounter;

constexpr uint32_t kGreetingDeadlineMs = 100;
constexpr uint32_t kStartAnswerDeadlineMs = 100;
constexpr uint32_t kReadyDeadlineMs = 300;
constexpr uint32_t kCountEchoDeadlineMs = 100;
constexpr uint32_t kGoSignalDeadlineMs = 100;
constexpr uint32_t kPacketNumberAckDeadlineMs = 100;
constexpr uint32_t kPacketAckDeadlineMs = 1000;
constexpr uint32_t kEndAckDeadlineMs = 100;
constexpr size_t kCountMessageSize = 4;
constexpr size_t kPacketNumberSize = 2;

// The progress positions of one image. The UI image spends its allowance in eighths from 0, the
// DSP and GPS images in fifths from their base.
class ImageProgress {
  public:
    ImageProgress(ProgressBar& bar, ImageKind kind, uint8_t allowance, uint32_t base)
        : bar_(bar), ui_(kind == ImageKind::Ui), allowance_(allowance), base_(base) {}

    // The position of the opening step: eighths for the UI image, fifths for the others.
    void UiStep(uint64_t eighths) {
        if (ui_) {
            bar_.SetPos(allowance_ / 8 * eighths);
        }
    }
    void OtherStep(uint64_t fifths) {
        if (!ui_) {
            bar_.SetPos(base_ + allowance_ / 5 * fifths);
        }
    }
    void Step(uint64_t eighths, uint64_t fifths) {
        UiStep(eighths);
        OtherStep(fifths);
    }
    // Where the packets start, and packet i once it was acknowledged.
    void Packet(uint64_t i) { bar_.SetPos((ui_ ? 0 : uint64_t{base_}) + allowance_ + i); }

  private:
    ProgressBar& bar_;
    bool ui_;
    uint64_t allowance_;
    uint64_t base_;
};

bool TagIs(std::string_view tag, std::string_view expected) {
    return tag == expected;
}

// Step 9: the start command of the kind and its answer; false aborts.
bool StartImage(CSerialPort& port, ImageKind kind, std::string_view tag, AnswerBuffer& answer,
                ImageProgress& progress) {
    const bool gpsWithoutStart = kind == ImageKind::Gps && !TagIs(tag, "SUB");
    if (!gpsWithoutStart) {
        if (kind == ImageKind::Gps) {
            WriteWord(port, upload::kWordFsw);
        }
        WriteWord(port, kind == ImageKind::Ui ? upload::kWordUws : upload::kWordDsw);
        if (!answer.ReadWithin(port, kStartAnswerDeadlineMs, 3)) {
            return false;
        }
        const bool accepted = kind == ImageKind::Ui
                                  ? answer.Holds(upload::kWordRen)
                                  : answer.Holds(upload::kWordM0a) ||
                                        (kind == ImageKind::Gps && answer.Holds(upload::kWordM0At));
        if (!accepted) {
            port.WriteByte(kNak);
            return false;
        }
        port.WriteByte(kAck);
    }
    if (kind == ImageKind::Ui) {
        progress.UiStep(5);
        answer.Clear(3, kSpace);
        progress.UiStep(6);
        return true;
    }
    progress.OtherStep(3);
    if (kind == ImageKind::Gps) {
        answer.Clear(3, kSpace);
    }
    return true;
}

// Step 11: the count message and its echo, at most five attempts; false aborts.
bool ExchangeCount(CSerialPort& port, uint32_t packetCount, AnswerBuffer& answer,
                   ImageProgress& progress) {
    // The count is 16-bit on the wire: a larger one is announced truncated and its echo never
    // matches, so the image is refused here.
    const std::array<uint8_t, kCountMessageSize> message = {0, 0, static_cast<uint8_t>(packetCount),
                                                            static_cast<uint8_t>(packetCount >> 8)};
    RetryCounter retries;
    for (;;) {
        answer.Clear(kCountMessageSize, 0);
        port.WriteBytes(message.data(), static_cast<int>(message.size()));
        progress.Step(7, 4);
        if (!answer.ReadWithin(port, kCountEchoDeadlineMs, kCountMessageSize)) {
            if (retries.Exhausted()) {
                return false;
            }
            continue;
        }
        if (answer.Number16(0) == 0 && answer.Number16(2) == packetCount) {
            port.WriteByte(kAck);
            return true;
        }
        if (retries.Exhausted()) {
            return false;
        }
        port.WriteByte(kNak);
    }
}

// Sends the bytes and waits for the device's one-byte answer, resending on any answer but ACK.
// False when the device stays silent or rejected the fifth attempt.
bool SendAcknowledged(CSerialPort& port, std::span<const uint8_t> bytes,
                      std::optional<uint8_t> checksum, uint32_t deadlineMs, RetryCounter& retries) {
    for (;;) {
        port.WriteBytes(bytes.data(), static_cast<int>(bytes.size()));
        if (checksum) {
            port.WriteByte(*checksum);
        }
        uint8_t reply = 0;
        if (!port.ReadByteWithin(deadlineMs, reply)) {
            return false;
        }
        if (reply == kAck) {
            retries.Reset();
            return true;
        }
        if (retries.Exhausted()) {
            return false;
        }
    }
}

}  // namespace

void FilePacketSource::Fill(uint32_t /*index*/, std::span<uint8_t> packet) {
    std::fill(packet.begin(), packet.end(), kSpace);
    file_.Read(packet);
}

void MemoryPacketSource::Fill(uint32_t index, std::span<uint8_t> packet) {
    std::fill(packet.begin(), packet.end(), kSpace);
    const uint64_t start = uint64_t{index} * packet.size();
    if (start >= image_.size()) {
        return;
    }
    const auto available = image_.subspan(static_cast<size_t>(start));
    std::copy_n(available.begin(), std::min(available.size(), packet.size()), packet.begin());
}

UploadOutcome SendFirmwareImage(CQuillonState& state, ImageKind kind, std::string_view sectionTag,
                                PacketSource& packets, uint32_t packetCount, uint8_t allowance,
                                uint32_t base) {
    CSerialPort& port = state.m_port;
    ProgressBar bar(state.view());
    ImageProgress progress(bar, kind, allowance, base);
    AnswerBuffer answer;

    if (!upload::FindUploadDevice(port)) {
        return UploadOutcome::Aborted;
    }
    progress.UiStep(2);
    port.OpenPort(port.m_portName, kTransferBaud);
    progress.OtherStep(0);
    WriteWord(port, kWordSyn);
    progress.Step(3, 1);
    if (!answer.ReadWithin(port, kGreetingDeadlineMs, 3) || !answer.Holds(kWordSyn)) {
        return UploadOutcome::Aborted;
    }
    progress.Step(4, 2);
    port.Purge(platform::kPurgeAll);
    answer.Clear(3, kSpace);

    if ((kind == ImageKind::Ui && !TagIs(sectionTag, "MAI")) ||
        (kind == ImageKind::Dsp && !TagIs(sectionTag, "DSP"))) {
        return UploadOutcome::Aborted;
    }
    if (!StartImage(port, kind, sectionTag, answer, progress)) {
        return UploadOutcome::Aborted;
    }
    if (!answer.ReadWithin(port, kReadyDeadlineMs, 3) || !answer.Holds(upload::kWordRdy)) {
        return UploadOutcome::Aborted;
    }
    if (!ExchangeCount(port, packetCount, answer, progress)) {
        return UploadOutcome::Aborted;
    }
    progress.Packet(0);
    uint8_t go = 0;
    if (!port.ReadByteWithin(kGoSignalDeadlineMs, go) || go == kNak) {
        return UploadOutcome::Aborted;
    }
    port.Purge(platform::kPurgeAll);

    RetryCounter retries;
    std::array<uint8_t, kImagePacketSize> packet{};
    for (uint32_t i = 0; i < packetCount; ++i) {
        const std::array<uint8_t, kPacketNumberSize> number = {static_cast<uint8_t>(i),
                                                               static_cast<uint8_t>(i >> 8)};
        if (!SendAcknowledged(port, number, std::nullopt, kPacketNumberAckDeadlineMs, retries)) {
            return UploadOutcome::Aborted;
        }
        packets.Fill(i, packet);
        if (!SendAcknowledged(port, packet, upload::Checksum(packet), kPacketAckDeadlineMs,
                              retries)) {
            return UploadOutcome::Aborted;
        }
        progress.Packet(i);
    }

    answer.Clear(3, kSpace);
    port.Purge(platform::kPurgeAll);
    WriteWord(port, kWordEnd);
    uint8_t reply = kSpace;
    const bool acknowledged = port.ReadByteWithin(kEndAckDeadlineMs, reply) && reply == kAck;
    port.ClosePort();
    return acknowledged ? UploadOutcome::EndAcknowledged : UploadOutcome::EndNotAcknowledged;
}

}  // namespace vantel
