#include "download/database_upload.h"

#include <algorithm>
#include <array>
#include <new>
#include <span>
#include <vector>

#include "download/upload_link.h"
#include "firmware/bit_pairs.h"
#include "firmware/byte_order.h"
#include "firmware/package_layout.h"
#include "firmware/package_reading.h"

namespace vantel {
namespace {

using upload::AnswerBuffer;
using upload::kSpace;
using upload::ProgressBar;
using upload::RetryCounter;

constexpr uint32_t kGreetingDeadlineMs = 100;
constexpr uint32_t kReadyDeadlineMs = 100;
constexpr uint32_t kHeaderEchoDeadlineMs = 100;
// Longest pause between two erase ticks; the erase itself may take as long as it needs.
constexpr uint32_t kEraseTickDeadlineMs = 1000;
constexpr uint32_t kEraseEndDeadlineMs = 100;
constexpr uint32_t kPacketAckDeadlineMs = 1000;
constexpr uint32_t kEndAckDeadlineMs = 1000;

constexpr size_t kDbWordSize = 2;
constexpr size_t kDbVersionSize = 4;
constexpr size_t kDbCountSize = 2;

// Progress positions of the opening steps; the packets and the erase ticks follow 40.
constexpr uint64_t kPosCopied = 5;
constexpr uint64_t kPosFound = 10;
constexpr uint64_t kPosGreeted = 17;
constexpr uint64_t kPosStart = 20;
constexpr uint64_t kPosStarted = 23;
constexpr uint64_t kPosHeader = 25;
constexpr uint64_t kPosWordSent = 27;
constexpr uint64_t kPosCountSent = 30;
constexpr uint64_t kPosErase = 32;
constexpr uint64_t kPosEraseSent = 33;
constexpr uint64_t kPosEraseDone = 35;
constexpr uint64_t kPosEraseEndSent = 37;
constexpr uint64_t kPosPackets = 40;
constexpr uint64_t kRangeExtra = 40;
constexpr uint64_t kFinalExtra = 50;
constexpr uint32_t kPacketsPerExtraStep = 512;

uint8_t ConstantOf(uint8_t kind) {
    return kind == kDbKindNumbered ? kNumberedDbRegroupConstant : kDatedDbRegroupConstant;
}

// The database's tail: the word and version that the header exchanges pass on.
struct DbTail {
    uint16_t word = 0;
    std::array<uint8_t, kDbVersionSize> version{};
};

// Reads and checks the tail; false when the upload must not start.
bool ReadTail(platform::BinaryFile& file, uint64_t start, uint32_t length, uint8_t constant,
              DbTail& tail) {
    if (length < kDbTailSize) {
        return false;
    }
    std::array<uint8_t, kDbTailSize> bytes{};
    if (!ReadAt(file, static_cast<int64_t>(start + length - kDbTailSize), bytes)) {
        return false;
    }
    const auto fields = std::span(bytes);
    std::array<uint8_t, 4> first{};
    std::copy_n(fields.begin(), first.size(), first.begin());
    RegroupBitPairs(first.data(), first.size(), constant);
    tail.word = static_cast<uint16_t>(LoadLittleEndian(std::span(first).first(kDbWordSize)));
    std::copy_n(fields.subspan(4, kDbVersionSize).begin(), kDbVersionSize, tail.version.begin());
    return tail.word != 0 && DbKindOfTag(fields.last<kTagSize>()) != kDbKindNone;
}

bool AllocateCopy(std::vector<uint8_t>& copy, size_t size) {
    try {
        copy.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// One header exchange: the message, its echo, ACK; five attempts, NAK only for a wrong echo.
// The echo is compared as the number it is (2 or 4 bytes, little-endian).
bool ExchangeHeaderValue(CSerialPort& port, std::span<const uint8_t> message, bool byteByByte,
                         uint64_t expected, ProgressBar& bar, std::optional<uint64_t> position) {
    AnswerBuffer answer;
    RetryCounter retries;
    for (;;) {
        answer.Clear(message.size(), 0);
        if (byteByByte) {
            for (const uint8_t byte : message) {
                port.WriteByte(byte);
            }
        } else {
            port.WriteBytes(message.data(), static_cast<int>(message.size()));
        }
        if (position) {
            bar.SetPos(*position);
        }
        if (!answer.ReadWithin(port, kHeaderEchoDeadlineMs, message.size())) {
            if (retries.Exhausted()) {
                return false;
            }
            continue;
        }
        const uint64_t echo = message.size() == 2 ? answer.Number16() : answer.Number32();
        if (echo == expected) {
            port.WriteByte(kAck);
            return true;
        }
        if (retries.Exhausted()) {
            return false;
        }
        port.WriteByte(kNak);
    }
}

// Everything from the device search to the closing exchange; the log is open or silent.
UploadOutcome Transfer(CQuillonState& state, uint64_t start, uint32_t length, uint8_t kind,
                       TransferLog& log) {
    CSerialPort& port = state.m_port;
    MainWindowView& view = state.view();
    ProgressBar bar(view);
    const uint8_t constant = ConstantOf(kind);

    view.SetText(ControlId::CurrentImageLabel, "GPS DB");
    DbTail tail;
    if (!ReadTail(state.m_packageFile, start, length, constant, tail)) {
        return UploadOutcome::Aborted;
    }
    const uint32_t packetCount = DbPacketCount(length);
    state.m_packageFile.Seek(static_cast<int64_t>(start), platform::SeekOrigin::Begin);
    bar.SetRange(uint64_t{packetCount} + packetCount / kPacketsPerExtraStep + kRangeExtra);
    bar.SetPos(kPosCopied);
    std::vector<uint8_t> copy;
    if (!AllocateCopy(copy, length) || state.m_packageFile.Read(copy) != copy.size()) {
        return UploadOutcome::Aborted;
    }

    if (!upload::FindUploadDevice(port)) {
        return UploadOutcome::Aborted;
    }
    bar.SetPos(kPosFound);
    port.OpenPort(port.m_portName, kTransferBaud);
    WriteWord(port, kWordSyn);
    bar.SetPos(kPosGreeted);
    AnswerBuffer answer;
    if (!answer.ReadWithin(port, kGreetingDeadlineMs, 3) || !answer.Holds(kWordSyn)) {
        return UploadOutcome::Aborted;
    }
    bar.SetPos(kPosStart);
    port.Purge(platform::kPurgeAll);
    answer.Clear(3, kSpace);
    WriteWord(port, upload::kWordDbw);
    bar.SetPos(kPosStarted);
    if (!answer.ReadWithin(port, kReadyDeadlineMs, 3) || !answer.Holds(upload::kWordRdy)) {
        return UploadOutcome::Aborted;
    }
    bar.SetPos(kPosHeader);
    port.Purge(platform::kPurgeAll);

    const std::array<uint8_t, kDbWordSize> word = {static_cast<uint8_t>(tail.word),
                                                   static_cast<uint8_t>(tail.word >> 8)};
    if (!ExchangeHeaderValue(port, word, true, tail.word, bar, kPosWordSent)) {
        return UploadOutcome::Aborted;
    }
    port.Purge(platform::kPurgeAll);
    if (!ExchangeHeaderValue(port, tail.version, false, LoadLittleEndian(tail.version), bar,
                             std::nullopt)) {
        return UploadOutcome::Aborted;
    }
    port.Purge(platform::kPurgeAll);
    // The count is 16-bit on the wire: a larger one never echoes as sent, so the upload stops.
    const std::array<uint8_t, kDbCountSize> count = {static_cast<uint8_t>(packetCount),
                                                     static_cast<uint8_t>(packetCount >> 8)};
    if (!ExchangeHeaderValue(port, count, true, packetCount, bar, kPosCountSent)) {
        return UploadOutcome::Aborted;
    }

    bar.SetPos(kPosErase);
    port.Purge(platform::kPurgeAll);
    WriteWord(port, upload::kWordClr);
    bar.SetPos(kPosEraseSent);
    // Until the erase is done the device sends a byte now and then to show that it is alive.
    uint64_t ticks = 0;
    for (;;) {
        uint8_t reply = kSpace;
        if (!port.ReadByteWithin(kEraseTickDeadlineMs, reply)) {
            return UploadOutcome::Aborted;
        }
        if (reply == kAck) {
            break;
        }
        ++ticks;
        bar.SetPos(kPosEraseSent + ticks);
    }
    bar.SetPos(kPosEraseDone + ticks);
    answer.Clear(3, kSpace);
    port.Purge(platform::kPurgeAll);
    WriteWord(port, kWordEnd);
    bar.SetPos(kPosEraseEndSent + ticks);
    if (!answer.ReadWithin(port, kEraseEndDeadlineMs, 3) || !answer.Holds(upload::kWordRdy)) {
        return UploadOutcome::Aborted;
    }

    const uint64_t packetsBase = kPosPackets + ticks;
    bar.SetPos(packetsBase);
    port.Purge(platform::kPurgeAll);
    log.Line("--- Start DB writing...\r\n");
    RetryCounter retries;
    std::array<uint8_t, kDbPacketSize> packet{};
    for (uint32_t k = 0; k < packetCount;) {
        std::copy_n(copy.begin() + static_cast<ptrdiff_t>(uint64_t{k} * kDbPacketSize),
                    packet.size(), packet.begin());
        RegroupBitPairs(packet.data(), packet.size(), constant);
        port.WriteBytes(packet.data(), static_cast<int>(packet.size()));
        port.WriteByte(upload::Checksum(packet));
        uint8_t reply = kSpace;
        if (!port.ReadByteWithin(kPacketAckDeadlineMs, reply)) {
            log.Line("No response at packetcnt=%u\r\n", k);
            return UploadOutcome::Aborted;
        }
        if (reply == kAck) {
            retries.Reset();
            bar.SetPos(packetsBase + k);
            ++k;
            continue;
        }
        log.Line("NAK or other = %d at packetcnt=%u\r\n", reply, k);
        if (retries.Exhausted()) {
            log.Line("Retry Timeout \r\n");
            return UploadOutcome::Aborted;
        }
        bar.SetPos(packetsBase + (k == 0 ? 0 : k - 1));
    }

    answer.Clear(3, kSpace);
    port.Purge(platform::kPurgeAll);
    WriteWord(port, kWordEnd);
    uint8_t reply = kSpace;
    UploadOutcome outcome = UploadOutcome::EndAcknowledged;
    if (!port.ReadByteWithin(kEndAckDeadlineMs, reply)) {
        outcome = UploadOutcome::EndNotAcknowledged;
        log.Line("No response after send 'END' \r\n");
    } else if (reply != kAck) {
        outcome = UploadOutcome::EndNotAcknowledged;
        log.Line("NAK of other char received, char = %d \r\n", reply);
    }
    log.Close();
    copy = {};
    bar.SetPos(DbFinalPosition(packetCount));
    return outcome;
}

}  // namespace

uint32_t DbPacketCount(uint32_t length) {
    return length < kDbTailSize ? 0 : (length - kDbTailSize) / kDbPacketSize;
}

uint64_t DbFinalPosition(uint32_t packetCount) {
    return uint64_t{packetCount} + packetCount / kPacketsPerExtraStep + kFinalExtra;
}

UploadOutcome SendGpsDatabase(CQuillonState& state, uint64_t start, uint32_t length, uint8_t kind,
                              bool logEnabled, const std::string& logPath) {
    TransferLog log;
    if (logEnabled) {
        log.Open(logPath);
    }
    return Transfer(state, start, length, kind, log);
}

}  // namespace vantel
