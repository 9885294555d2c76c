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

using upload::EchoExchange;
using upload::GreetMarks;
using upload::PacketRun;
using upload::ProgressBar;
using upload::Stage;
using upload::UploadLink;
using upload::WriteMode;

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
bool ReadTail(PackageBytes& package, uint64_t start, uint32_t length, uint8_t constant,
              DbTail& tail) {
    if (length < kDbTailSize) {
        return false;
    }
    std::array<uint8_t, kDbTailSize> bytes{};
    if (!package.ReadAt(static_cast<int64_t>(start + length - kDbTailSize), bytes)) {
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

// One upload of a database, step by step; each step is false when the upload stops there.
class DbTransfer {
  public:
    DbTransfer(CSerialPort& port, ProgressObserver& observer, PackageBytes& package, uint8_t kind,
               TransferLog& log)
        : port_(port),
          package_(package),
          log_(log),
          bar_(observer),
          link_(port, bar_),
          constant_(ConstantOf(kind)) {}

    // The tail checked and the whole database copied into memory.
    bool Load(uint64_t start, uint32_t length) {
        if (!ReadTail(package_, start, length, constant_, tail_)) {
            return false;
        }
        packetCount_ = DbPacketCount(length);
        bar_.SetRange(uint64_t{packetCount_} + packetCount_ / kPacketsPerExtraStep + kRangeExtra);
        bar_.SetPos(kPosCopied);
        return AllocateCopy(copy_, length) &&
               package_.ReadSome(static_cast<int64_t>(start), copy_) == copy_.size();
    }

    // Discovery, greeting and "DBW", answered by "RDY".
    bool Open() {
        if (!link_.Greet(kGreetingDeadlineMs, GreetMarks{.found = kPosFound,
                                                         .opened = std::nullopt,
                                                         .greeted = kPosGreeted,
                                                         .echoed = kPosStart})) {
            return false;
        }
        link_.SendWord(Stage::Start, upload::kWordDbw);
        bar_.SetPos(kPosStarted);
        if (!link_.AwaitWord(Stage::Start, kReadyDeadlineMs, upload::kWordRdy)) {
            return false;
        }
        bar_.SetPos(kPosHeader);
        return true;
    }

    // The database word, its version and the packet count, each echoed.
    bool PassHeader() {
        const auto word = LittleEndianBytes<kDbWordSize>(tail_.word);
        // The count is 16-bit on the wire: a larger one never echoes as sent, so the upload stops.
        const auto count = LittleEndianBytes<kDbCountSize>(packetCount_);
        const std::array<EchoExchange, 3> exchanges = {
            EchoExchange{Stage::DbWord, word, tail_.word, WriteMode::ByteByByte,
                         kHeaderEchoDeadlineMs, kPosWordSent},
            EchoExchange{Stage::DbVersion, tail_.version, LoadLittleEndian(tail_.version),
                         WriteMode::Block, kHeaderEchoDeadlineMs, std::nullopt},
            EchoExchange{Stage::Count, count, packetCount_, WriteMode::ByteByByte,
                         kHeaderEchoDeadlineMs, kPosCountSent}};
        // In turn on the wire, and the first that fails ends the header: a loop, not a predicate.
        // NOLINTNEXTLINE(readability-use-anyofallof)
        for (const EchoExchange& exchange : exchanges) {
            link_.DiscardReceived();
            if (!link_.ExchangeEcho(exchange)) {
                return false;
            }
        }
        return true;
    }

    // "CLR", the erase ticks until its ACK, and "END" answered by "RDY".
    bool Erase() {
        bar_.SetPos(kPosErase);
        link_.DiscardReceived();
        link_.SendWord(Stage::Erase, upload::kWordClr);
        bar_.SetPos(kPosEraseSent);
        // Until the erase is done the device sends a byte now and then to show that it is alive.
        for (;;) {
            const std::optional<uint8_t> reply =
                link_.ReadByte({.stage = Stage::EraseTick, .index = static_cast<uint32_t>(ticks_)},
                               kEraseTickDeadlineMs);
            // A stop ends the erase between two ticks, before "END" could go out.
            if (!reply || port_.StopRequested()) {
                return false;
            }
            if (*reply == kAck) {
                break;
            }
            ++ticks_;
            bar_.SetPos(kPosEraseSent + ticks_);
        }
        bar_.SetPos(kPosEraseDone + ticks_);
        link_.DiscardReceived();
        link_.SendWord(Stage::EraseEnd, kWordEnd);
        bar_.SetPos(kPosEraseEndSent + ticks_);
        return link_.AwaitWord(Stage::EraseEnd, kEraseEndDeadlineMs, upload::kWordRdy);
    }

    // The regrouped packets, each acknowledged; their troubles go to the log.
    bool SendPackets() {
        const uint64_t base = kPosPackets + ticks_;
        bar_.SetPos(base);
        link_.DiscardReceived();
        log_.Line("--- Start DB writing...\r\n");
        std::array<uint8_t, kDbPacketSize> packet{};
        PacketRun run;
        run.count = packetCount_;
        run.deadlineMs = kPacketAckDeadlineMs;
        run.base = base;
        run.build = [this](uint32_t k, std::span<uint8_t> bytes) {
            std::copy_n(copy_.begin() + static_cast<ptrdiff_t>(uint64_t{k} * kDbPacketSize),
                        bytes.size(), bytes.begin());
            RegroupBitPairs(bytes.data(), bytes.size(), constant_);
        };
        run.rejected = [this](uint32_t k, uint8_t reply, bool lastAllowed) {
            log_.Line("NAK or other = %d at packetcnt=%u\r\n", reply, k);
            if (lastAllowed) {
                log_.Line("Retry Timeout \r\n");
            }
        };
        run.silent = [this](uint32_t k) { log_.Line("No response at packetcnt=%u\r\n", k); };
        return link_.SendPackets(packet, run);
    }

    UploadResult Aborted() const { return link_.Aborted(); }

    // The closing "END"; an answer other than ACK is logged.
    UploadResult Close() {
        const std::optional<uint8_t> reply = link_.Close(kEndAckDeadlineMs);
        if (!reply) {
            log_.Line("No response after send 'END' \r\n");
        } else if (*reply != kAck) {
            log_.Line("NAK of other char received, char = %d \r\n", *reply);
        }
        log_.Close();
        copy_ = {};
        bar_.SetPos(DbFinalPosition(packetCount_));
        return link_.Result(reply == kAck ? UploadOutcome::EndAcknowledged
                                          : UploadOutcome::EndNotAcknowledged);
    }

  private:
    CSerialPort& port_;
    PackageBytes& package_;
    TransferLog& log_;
    ProgressBar bar_;
    UploadLink link_;
    uint8_t constant_;
    DbTail tail_;
    uint32_t packetCount_ = 0;
    std::vector<uint8_t> copy_;
    uint64_t ticks_ = 0;
};

}  // namespace

uint32_t DbPacketCount(uint32_t length) {
    return length < kDbTailSize ? 0 : (length - kDbTailSize) / kDbPacketSize;
}

uint64_t DbFinalPosition(uint32_t packetCount) {
    return uint64_t{packetCount} + packetCount / kPacketsPerExtraStep + kFinalExtra;
}

UploadResult SendGpsDatabase(CSerialPort& port, ProgressObserver& observer, PackageBytes& package,
                             uint64_t start, uint32_t length, uint8_t kind,
                             const DbLogTarget& logTarget) {
    TransferLog log;
    if (logTarget.enabled) {
        log.Open(logTarget.path, logTarget.prefix);
    }
    DbTransfer transfer(port, observer, package, kind, log);
    if (!transfer.Load(start, length) || !transfer.Open() || !transfer.PassHeader() ||
        !transfer.Erase() || !transfer.SendPackets()) {
        return transfer.Aborted();
    }
    return transfer.Close();
}

}  // namespace vantel
