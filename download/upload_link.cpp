/*
 * Carries out the host's side of upload exchanges: record the step, write, wait for the answer,
 * then go on, retry or give up. SetStep keeps the current step and passes it to the port's trace;
 * GaveUp copies it with the cause and the attempts, and Result later hands that copy to the
 * caller. SendPackets is built on SendAcknowledged, which it steers through callbacks. A failed
 * write does not stop an exchange but is remembered, and turns later causes into PortLost.
 */
#include "download/upload_link.h"

#include <algorithm>
#include <limits>

#include "firmware/byte_order.h"
#include "protocol/greeting.h"

namespace vantel::upload {
namespace {

constexpr uint32_t kMaxPosition = std::numeric_limits<uint32_t>::max();
constexpr uint8_t kSpace = 0x20;
// An answer goes on with no gap longer than this; a USB serial adapter holds bytes back for up to
// 16 ms.
constexpr uint32_t kAnswerGapMs = 50;
// A device that keeps sending is not waited out: the block goes again and its answer counts.
constexpr int kMostDroppedBytes = 16;

// The step as the wire trace names it.
TraceStep TraceStepOf(const WireStep& step) {
    TraceStep trace{.index = step.index, .retry = step.retry};
    // With no default here, a compiler that checks enum switches can point out a Stage added
    // without a name.
    switch (step.stage) {
        case Stage::Discovery:
            trace.name = "discovery";
            break;
        case Stage::Greeting:
            trace.name = "greeting";
            break;
        case Stage::Start:
            trace.name = "start";
            break;
        case Stage::Ready:
            trace.name = "ready";
            break;
        case Stage::DbWord:
            trace.name = "DB word";
            break;
        case Stage::DbVersion:
            trace.name = "DB version";
            break;
        case Stage::Count:
            trace.name = "count";
            break;
        case Stage::Go:
            trace.name = "go";
            break;
        case Stage::Erase:
            trace.name = "erase";
            break;
        case Stage::EraseTick:
            trace.name = "erase tick";
            trace.numbered = true;
            break;
        case Stage::EraseEnd:
            trace.name = "erase END";
            break;
        case Stage::PacketNumber:
            trace.name = "packet number";
            trace.count = step.count;
            break;
        case Stage::Packet:
            trace.name = "packet";
            trace.count = step.count;
            break;
        case Stage::End:
            trace.name = "END";
            break;
    }
    return trace;
}

}  // namespace

// Bytes 0F, F0 and 01 give FE; an empty span gives 0.
uint8_t Checksum(std::span<const uint8_t> bytes) {
    uint8_t sum = 0;
    for (const uint8_t byte : bytes) {
        sum ^= byte;
    }
    return sum;
}

void ProgressBar::SetRange(uint64_t upper) {
    upper_ = static_cast<uint32_t>(std::min<uint64_t>(upper, kMaxPosition));
    view_.SetProgressRange(*upper_);
}

// With a range of 500, position 620 is shown as 500. The limit is applied in 64 bits, before the
// narrowing cast, so a large position cannot wrap to a small one.
void ProgressBar::SetPos(uint64_t pos) {
    const uint32_t limit = upper_.value_or(kMaxPosition);
    view_.SetProgressPos(static_cast<uint32_t>(std::min<uint64_t>(pos, limit)));
}

void UploadLink::SetStep(const WireStep& step) {
    step_ = step;
    port_.SetTraceStep(TraceStepOf(step));
}

bool UploadLink::Greet(uint32_t greetingDeadlineMs, const GreetMarks& marks) {
    SetStep({Stage::Discovery});
    // Runs during the greeting and moves the step from Discovery to Greeting once the port is
    // opened, so a missing echo after that is recorded under the right step.
    const auto passed = [this, &marks](GreetingPoint point) {
        switch (point) {
            case GreetingPoint::Found:
                bar_.Mark(marks.found);
                break;
            case GreetingPoint::Opened:
                bar_.Mark(marks.opened);
                SetStep({Stage::Greeting});
                break;
            case GreetingPoint::Sent:
                bar_.Mark(marks.greeted);
                break;
            case GreetingPoint::Echoed:
                bar_.Mark(marks.echoed);
                break;
        }
    };
    // Qualified because the member Greet hides the free function of the same name here.
    switch (vantel::Greet(port_, {.discoveryAttempts = kUploadDiscoveryAttempts,
                                  .goOnAfterFailedDiscovery = false,
                                  .echoDeadlineMs = greetingDeadlineMs,
                                  .passed = passed})
                .outcome) {
        case GreetingOutcome::Greeted:
            return true;
        case GreetingOutcome::NoDevice:
            return GaveUp(DeviceAct::NotFound);
        case GreetingOutcome::NoEcho:
            return GaveUp(DeviceAct::Silent);
    }
    return false;
}

void UploadLink::SendWord(Stage stage, const Word& word) {
    SetStep({stage});
    for (const uint8_t byte : word) {
        WriteByte(byte);
    }
}

// Overwrites the old answer with the caller's fill before reading: spaces for words, zeros for
// echoes. Bytes of an earlier answer therefore cannot complete a partial one. The count is capped
// at the four bytes of answer_.
bool UploadLink::ReadAnswer(uint32_t deadlineMs, size_t count, uint8_t fill) {
    count = std::min(count, answer_.size());
    std::fill_n(answer_.begin(), count, fill);
    return port_.ReadBytesWithin(deadlineMs, answer_.data(), static_cast<int>(count));
}

bool UploadLink::AwaitWord(Stage stage, uint32_t deadlineMs, std::span<const Word> accepted,
                           Verdict verdict) {
    SetStep({stage});
    if (!ReadAnswer(deadlineMs, kWordSyn.size(), kSpace)) {
        return GaveUp(DeviceAct::Silent);
    }
    const bool matched = std::any_of(accepted.begin(), accepted.end(), [this](const Word& word) {
        return std::equal(word.begin(), word.end(), answer_.begin());
    });
    // Silence has returned above, so a verdict is sent only when three bytes came in.
    if (verdict == Verdict::AckOrNak) {
        WriteByte(matched ? kAck : kNak);
    }
    // GaveUp returns false, so the right side both records the trouble and supplies the result.
    return matched || GaveUp(DeviceAct::WrongAnswer);
}

std::optional<uint8_t> UploadLink::ReadByte(WireStep step, uint32_t deadlineMs) {
    SetStep(step);
    uint8_t reply = kSpace;
    if (!port_.ReadByteWithin(deadlineMs, reply)) {
        GaveUp(DeviceAct::Silent);
        return std::nullopt;
    }
    return reply;
}

bool UploadLink::AwaitGo(uint32_t deadlineMs) {
    const std::optional<uint8_t> go = ReadByte({Stage::Go}, deadlineMs);
    // An empty go means ReadByte has already recorded the silence. NAK is recorded here as a
    // rejection; any other byte, not just ACK, lets the upload go on.
    return go && (*go != kNak || GaveUp(DeviceAct::Rejected));
}

// Silence and wrong echoes draw on one local counter. Four failures bring it to 4 and allow
// another attempt; the fifth brings it to 5, which is over kMaxRetries, and five attempts are
// reported.
bool UploadLink::ExchangeEcho(const EchoExchange& exchange) {
    const std::span<const uint8_t> message = exchange.message;
    RetryCounter retries;
    for (uint32_t attempt = 0;; ++attempt) {
        SetStep({.stage = exchange.stage, .retry = attempt});
        if (exchange.mode == WriteMode::ByteByByte) {
            for (const uint8_t byte : message) {
                WriteByte(byte);
            }
        } else {
            WriteBlock(message);
        }
        bar_.Mark(exchange.sentMark);
        if (!ReadAnswer(exchange.deadlineMs, message.size(), 0)) {
            if (retries.Exhausted()) {
                return GaveUp(DeviceAct::Silent, attempt + 1);
            }
            continue;
        }
        // The message must fit the four bytes of answer_, since the echo is taken from its first
        // message.size() positions. An echo of 2C 01 reads as 300.
        const uint64_t echo = LoadLittleEndian(std::span(answer_).first(message.size()));
        if (echo == exchange.expected) {
            WriteByte(kAck);
            return true;
        }
        if (retries.Exhausted()) {
            return GaveUp(DeviceAct::WrongAnswer, attempt + 1);
        }
        // Reached only when another attempt follows; after the last wrong echo the exchange ends
        // without a NAK.
        WriteByte(kNak);
    }
}

// Unlike ExchangeEcho, this does not retry silence: a missing answer ends the send at once. The
// retry counter belongs to the caller and can carry over from one block to the next.
bool UploadLink::SendAcknowledged(std::span<uint8_t> block, const AckedSend& send,
                                  RetryCounter& retries) {
    WireStep step = send.step;
    for (;; ++step.retry) {
        SetStep(step);
        if (send.build) {
            send.build(block);
        }
        WriteBlock(block);
        // Computed after build has run, so it matches the bytes of this attempt.
        if (send.withChecksum) {
            WriteByte(Checksum(block));
        }
        const std::optional<uint8_t> reply = ReadByte(step, send.deadlineMs);
        if (!reply) {
            if (send.silent) {
                send.silent();
            }
            return false;
        }
        // The safe point of a stop: the block's answer is in and nothing more was sent.
        if (port_.StopRequested()) {
            return false;
        }
        if (*reply == kAck) {
            // The limit is thus on rejections in a row: a packet accepted at its fifth attempt
            // leaves five for the next one.
            retries.Reset();
            return true;
        }
        // Exhausted also counts the failure, so it is called once per rejection and its answer
        // kept for both uses below.
        const bool lastAllowed = retries.Exhausted();
        if (send.rejected) {
            send.rejected(*reply, lastAllowed);
        }
        if (lastAllowed) {
            return GaveUp(DeviceAct::Rejected, kMaxRetries + 1);
        }
        // An answer that is neither ACK nor NAK may go on, as noise before the device's ACK does;
        // what is left of it must not stand as the answer to the block sent again.
        if (*reply != kNak) {
            DropRestOfAnswer();
        }
    }
}

// Ends at the first gap of 50 ms or after 16 bytes, so it waits at most about 16 * 50 = 800 ms.
void UploadLink::DropRestOfAnswer() {
    uint8_t byte = 0;
    for (int n = 0; n < kMostDroppedBytes && port_.ReadByteWithin(kAnswerGapMs, byte); ++n) {
    }
}

bool UploadLink::SendPackets(std::span<uint8_t> packet, const PacketRun& run) {
    RetryCounter retries;
    uint32_t k = 0;
    AckedSend send;
    send.deadlineMs = run.deadlineMs;
    send.withChecksum = true;
    // The callbacks hold k by reference, so one AckedSend serves the whole run and they see the
    // packet being sent.
    send.build = [&run, &k](std::span<uint8_t> bytes) { run.build(k, bytes); };
    send.rejected = [this, &run, &k](uint8_t reply, bool lastAllowed) {
        if (run.rejected) {
            run.rejected(k, reply, lastAllowed);
        }
        if (!lastAllowed) {
            // With base 100, a rejection of packet 7 puts the bar at 106, where the ACK of packet
            // 6 left it. Packet 0 is handled apart because k - 1 would wrap.
            bar_.SetPos(run.base + (k == 0 ? 0 : k - 1));
        }
    };
    send.silent = [&run, &k] {
        if (run.silent) {
            run.silent(k);
        }
    };
    for (; k < run.count; ++k) {
        // A new step also sets retry back to 0 for this packet.
        send.step = {Stage::Packet, k, run.count};
        if (!SendAcknowledged(packet, send, retries)) {
            return false;
        }
        bar_.SetPos(run.base + k);
    }
    return true;
}

// Returns nullopt for a stop and for silence alike; only silence is recorded as trouble, by
// ReadByte.
std::optional<uint8_t> UploadLink::Close(uint32_t deadlineMs) {
    if (port_.StopRequested()) {
        return std::nullopt;
    }
    DiscardReceived();
    SendWord(Stage::End, kWordEnd);
    const std::optional<uint8_t> reply = ReadByte({Stage::End}, deadlineMs);
    if (reply && *reply != kAck) {
        GaveUp(DeviceAct::Rejected);
    }
    return reply;
}

void UploadLink::DiscardReceived() {
    port_.DiscardReceived();
}

UploadResult UploadLink::Result(UploadOutcome outcome) const {
    UploadResult result;
    result.outcome = outcome;
    // An acknowledged end keeps the default fields, so trouble recorded earlier on the link does
    // not show.
    if (outcome != UploadOutcome::EndAcknowledged) {
        result.step = troubleStep_;
        result.act = act_;
        result.attempts = attempts_;
    }
    return result;
}

UploadResult UploadLink::Aborted() const {
    return Result(UploadOutcome::Aborted);
}

bool UploadLink::GaveUp(DeviceAct act, uint32_t attempts) {
    troubleStep_ = step_;
    // A failed write outranks the cause the caller saw, since silence is then the likely
    // consequence of the lost port.
    act_ = writeFailed_ ? DeviceAct::PortLost : act;
    attempts_ = attempts;
    return false;
}

void UploadLink::WriteByte(uint8_t byte) {
    // The write stands left of the || so that it is always made; the other way round, one failure
    // would suppress the writes after it. The flag is never cleared.
    writeFailed_ = port_.WriteByte(byte) != PORT_OK || writeFailed_;
}

void UploadLink::WriteBlock(std::span<const uint8_t> bytes) {
    const int count = static_cast<int>(bytes.size());
    // A short write counts as a failure too.
    writeFailed_ = port_.WriteBytes(bytes.data(), count) != count || writeFailed_;
}

}  // namespace vantel::upload
