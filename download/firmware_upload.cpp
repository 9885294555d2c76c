#include <algorithm>
#include <array>
#include <utility>

#include "download/upload_link.h"
#include "download/upload_protocol.h"
#include "firmware/byte_order.h"

namespace vantel {
namespace {

using upload::AckedSend;
using upload::GreetMarks;
using upload::ProgressBar;
using upload::RetryCounter;
using upload::Stage;
using upload::UploadLink;
using upload::Verdict;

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
// The count rides in the upper half of its 4-byte message.
constexpr unsigned kCountShift = 16;
// Bytes of a UI packet that the file does not have, and of a memory image beyond its end.
constexpr uint8_t kPacketFillByte = 0x20;

constexpr std::array<Word, 1> kUiAnswers = {upload::kWordRen};
constexpr std::array<Word, 1> kDspAnswers = {upload::kWordM0a};
constexpr std::array<Word, 2> kGpsAnswers = {upload::kWordM0a, upload::kWordM0At};

// The progress positions of one image. The UI image spends its allowance in eighths from 0, the
// DSP and GPS images in fifths from their base; a step that moves the bar for one of the two
// has no position for the other.
class ImageProgress {
  public:
    ImageProgress(ImageKind kind, uint8_t allowance, uint32_t base)
        : ui_(kind == ImageKind::Ui), allowance_(allowance), base_(base) {}

    std::optional<uint64_t> Ui(uint64_t eighths) const {
        return ui_ ? std::optional(allowance_ / 8 * eighths) : std::nullopt;
    }
    std::optional<uint64_t> Other(uint64_t fifths) const {
        return ui_ ? std::nullopt : std::optional(base_ + allowance_ / 5 * fifths);
    }
    uint64_t Both(uint64_t eighths, uint64_t fifths) const {
        return ui_ ? allowance_ / 8 * eighths : base_ + allowance_ / 5 * fifths;
    }
    // Where the packets start, and packet i once it was acknowledged.
    uint64_t Packet(uint64_t i) const { return (ui_ ? 0 : base_) + allowance_ + i; }

  private:
    bool ui_;
    uint64_t allowance_;
    uint64_t base_;
};

// The start command of the kind and its answer, ACK or NAK; false aborts. A GPS image whose
// section tag is not "SUB" is started without one.
bool StartImage(UploadLink& link, ImageKind kind, std::string_view tag) {
    switch (kind) {
        case ImageKind::Ui:
            link.SendWord(Stage::Start, upload::kWordUws);
            return link.AwaitWord(Stage::Start, kStartAnswerDeadlineMs, kUiAnswers,
                                  Verdict::AckOrNak);
        case ImageKind::Dsp:
            link.SendWord(Stage::Start, upload::kWordDsw);
            return link.AwaitWord(Stage::Start, kStartAnswerDeadlineMs, kDspAnswers,
                                  Verdict::AckOrNak);
        case ImageKind::Gps:
            if (tag != "SUB") {
                return true;
            }
            link.SendWord(Stage::Start, upload::kWordFsw);
            link.SendWord(Stage::Start, upload::kWordDsw);
            return link.AwaitWord(Stage::Start, kStartAnswerDeadlineMs, kGpsAnswers,
                                  Verdict::AckOrNak);
    }
    return false;
}

bool TagFitsKind(ImageKind kind, std::string_view tag) {
    switch (kind) {
        case ImageKind::Ui:
            return tag == "MAI";
        case ImageKind::Dsp:
            return tag == "DSP";
        case ImageKind::Gps:
            return true;
    }
    return false;
}

// The numbered packets: each number, then the packet with its checksum, both acknowledged, with
// one retry counter for the two. A rejected packet goes out again as it was.
bool SendPackets(UploadLink& link, ProgressBar& bar, const ImageProgress& progress,
                 PacketSource& packets, uint32_t packetCount) {
    RetryCounter retries;
    std::array<uint8_t, kImagePacketSize> packet{};
    AckedSend numberSend;
    numberSend.deadlineMs = kPacketNumberAckDeadlineMs;
    AckedSend packetSend;
    packetSend.deadlineMs = kPacketAckDeadlineMs;
    packetSend.withChecksum = true;
    for (uint32_t i = 0; i < packetCount; ++i) {
        auto number = LittleEndianBytes<kPacketNumberSize>(i);
        numberSend.step = {Stage::PacketNumber, i, packetCount};
        if (!link.SendAcknowledged(number, numberSend, retries)) {
            return false;
        }
        packets.Fill(i, packet);
        packetSend.step = {Stage::Packet, i, packetCount};
        if (!link.SendAcknowledged(packet, packetSend, retries)) {
            return false;
        }
        bar.SetPos(progress.Packet(i));
    }
    return true;
}

}  // namespace

void PackagePacketSource::Fill(uint32_t index, std::span<uint8_t> packet) {
    std::fill(packet.begin(), packet.end(), kPacketFillByte);
    const uint64_t start = start_ + uint64_t{index} * packet.size();
    if (std::in_range<int64_t>(start)) {
        package_.ReadSome(static_cast<int64_t>(start), packet);
    }
}

void MemoryPacketSource::Fill(uint32_t index, std::span<uint8_t> packet) {
    std::fill(packet.begin(), packet.end(), kPacketFillByte);
    const uint64_t start = uint64_t{index} * packet.size();
    if (start >= image_.size()) {
        return;
    }
    const auto available = image_.subspan(static_cast<size_t>(start));
    std::copy_n(available.begin(), std::min(available.size(), packet.size()), packet.begin());
}

UploadResult SendFirmwareImage(CSerialPort& port, ProgressObserver& observer, ImageKind kind,
                               std::string_view sectionTag, PacketSource& packets,
                               uint32_t packetCount, uint8_t allowance, uint32_t base) {
    ProgressBar bar(observer);
    UploadLink link(port, bar);
    const ImageProgress progress(kind, allowance, base);

    const GreetMarks marks = {.found = progress.Ui(2),
                              .opened = progress.Other(0),
                              .greeted = progress.Both(3, 1),
                              .echoed = progress.Both(4, 2)};
    if (!link.Greet(kGreetingDeadlineMs, marks) || !TagFitsKind(kind, sectionTag) ||
        !StartImage(link, kind, sectionTag)) {
        return link.Aborted();
    }
    bar.Mark(progress.Ui(5));
    bar.Mark(progress.Ui(6));
    bar.Mark(progress.Other(3));
    if (!link.AwaitWord(Stage::Ready, kReadyDeadlineMs, upload::kWordRdy)) {
        return link.Aborted();
    }
    // The count is 16-bit on the wire: a larger one is announced truncated and its echo never
    // matches, so the image is refused here.
    const auto count = LittleEndianBytes<kCountMessageSize>(packetCount << kCountShift);
    if (!link.ExchangeEcho({.stage = Stage::Count,
                            .message = count,
                            .expected = uint64_t{packetCount} << kCountShift,
                            .mode = upload::WriteMode::Block,
                            .deadlineMs = kCountEchoDeadlineMs,
                            .sentMark = progress.Both(7, 4)})) {
        return link.Aborted();
    }
    bar.SetPos(progress.Packet(0));
    if (!link.AwaitGo(kGoSignalDeadlineMs)) {
        return link.Aborted();
    }
    link.DiscardReceived();
    if (!SendPackets(link, bar, progress, packets, packetCount)) {
        return link.Aborted();
    }
    const std::optional<uint8_t> reply = link.Close(kEndAckDeadlineMs);
    port.ClosePort();
    return link.Result(reply == kAck ? UploadOutcome::EndAcknowledged
                                     : UploadOutcome::EndNotAcknowledged);
}

}  // namespace vantel
