#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "core/progress_observer.h"
#include "download/upload_protocol.h"
#include "protocol/wire.h"
#include "serial/serial_port.h"

// The exchange kit that the image, sound data and database uploads are written in: every read
// and write of an upload goes through one UploadLink call, and each call names its step.
namespace vantel::upload {

inline constexpr Word kWordRdy{'R', 'D', 'Y'};   // the device is ready for the count
inline constexpr Word kWordUws{'U', 'W', 'S'};   // start of the UI image
inline constexpr Word kWordRen{'R', 'E', 'N'};   // its answer
inline constexpr Word kWordDsw{'D', 'S', 'W'};   // start of the DSP image; second half for GPS
inline constexpr Word kWordFsw{'F', 'S', 'W'};   // first half of the GPS start
inline constexpr Word kWordM0a{'M', '0', 'A'};   // answer to the DSP and GPS starts
inline constexpr Word kWordM0At{'M', '0', '@'};  // what some devices answer to the GPS start
inline constexpr Word kWordVwu{'V', 'W', 'U'};   // switches the device to sound data
inline constexpr Word kWordDbw{'D', 'B', 'W'};   // start of the database
inline constexpr Word kWordClr{'C', 'L', 'R'};   // erase of the database memory

inline constexpr int kUploadDiscoveryAttempts = 3;
// An exchange that is retried is attempted at most five times: the counter may reach 4.
inline constexpr uint8_t kMaxRetries = 4;

// Exclusive-or of the bytes exactly as they are sent.
uint8_t Checksum(std::span<const uint8_t> bytes);

// Counts the rejected attempts of one exchange.
class RetryCounter {
  public:
    // Counts one more failed attempt; true when that was the last one allowed.
    bool Exhausted() { return ++count_ > kMaxRetries; }
    void Reset() { count_ = 0; }

  private:
    uint8_t count_ = 0;
};

// The progress bar as a download drives it. Positions are computed in 64 bits and never passed
// beyond the range last set here, so large plans neither wrap nor overshoot.
class ProgressBar {
  public:
    explicit ProgressBar(ProgressObserver& view) : view_(view) {}
    void SetRange(uint64_t upper);
    // Clamped to the range when one was set here; to 32 bits otherwise.
    void SetPos(uint64_t pos);
    // Sets the position when there is one; upload steps that move the bar for some kinds only.
    void Mark(std::optional<uint64_t> pos) {
        if (pos) {
            SetPos(*pos);
        }
    }

  private:
    ProgressObserver& view_;
    std::optional<uint32_t> upper_;
};

// Where the opening of an upload moves the bar, each when given: after the device was found,
// after the port was opened, after "SYN" went out and after it was echoed.
struct GreetMarks {
    std::optional<uint64_t> found;
    std::optional<uint64_t> opened;
    std::optional<uint64_t> greeted;
    std::optional<uint64_t> echoed;
};

// What the host answers to a word it waited for.
enum class Verdict {
    None,      // nothing: a wrong or missing word just ends the wait
    AckOrNak,  // ACK for an accepted word, NAK for a wrong one (nothing when none came)
};

// How a header message goes out: as single-byte writes or as one block write.
enum class WriteMode { ByteByByte, Block };

// One message that the device echoes: at most five attempts, each clearing the answer to zeros,
// sending the message and reading the echo within deadlineMs. The echo, read as a little-endian
// number of the message's length, must equal expected (a value the message cannot carry never
// matches); then ACK. A wrong echo is answered with NAK and tried again; silence is tried again
// without one. sentMark is where the bar goes after every sending.
struct EchoExchange {
    Stage stage = Stage::Count;
    std::span<const uint8_t> message;
    uint64_t expected = 0;
    WriteMode mode = WriteMode::Block;
    uint32_t deadlineMs = 0;
    std::optional<uint64_t> sentMark;
};

// One block that the device answers with ACK: the block in one write (with its checksum byte in a
// second write when asked), then one byte within deadlineMs. Silence ends the send; any other
// byte counts on the retry counter and, while attempts are left, sends the block again.
struct AckedSend {
    WireStep step;
    uint32_t deadlineMs = 0;
    bool withChecksum = false;
    // Builds the block before every attempt, so a resent block is read and prepared afresh;
    // empty: the block is sent as the caller filled it.
    std::function<void(std::span<uint8_t>)> build;
    // Told of every answer other than ACK, after it was counted; lastAllowed: the send gives up.
    std::function<void(uint8_t reply, bool lastAllowed)> rejected;
    // Told when no answer came.
    std::function<void()> silent;
};

// A run of data packets without numbers (sound data, database): packet k is built by build before
// every attempt, so a rejected packet is read and prepared afresh, and goes out with its checksum;
// each is answered by ACK within deadlineMs, with one retry counter for the run. The bar moves to
// base + k after packet k's ACK and back to base + k - 1 (never below base) after a rejection
// that leaves attempts.
struct PacketRun {
    uint32_t count = 0;
    uint32_t deadlineMs = 0;
    uint64_t base = 0;
    std::function<void(uint32_t k, std::span<uint8_t> packet)> build;
    // Told of every answer other than ACK, after it was counted, and of silence; may be empty.
    std::function<void(uint32_t k, uint8_t reply, bool lastAllowed)> rejected;
    std::function<void(uint32_t k)> silent;
};

// The host's side of one upload on a port: the reads and writes of the steps, with the answer
// buffer they share. A read overwrites only the first positions of that buffer, and every wait
// clears it first, so an answer that arrives incomplete never matches. Results of writes and
// purges are not looked at: a broken port shows up as a missing answer at the next wait.
class UploadLink {
  public:
    UploadLink(CSerialPort& port, ProgressBar& bar) : port_(port), bar_(bar) {}

    // Device discovery with three attempts per port, the found port opened at the transfer speed,
    // "SYN" and its echo within greetingDeadlineMs, then a purge. False when no device answered
    // or the echo was missing or wrong (the port is left as it is).
    bool Greet(uint32_t greetingDeadlineMs, const GreetMarks& marks);

    // Sends a word as three single-byte writes.
    void SendWord(Stage stage, const Word& word);
    // Waits up to deadlineMs for three bytes that spell one of the accepted words, answering as
    // the verdict says; false when none came or they spelt another word.
    bool AwaitWord(Stage stage, uint32_t deadlineMs, std::span<const Word> accepted,
                   Verdict verdict = Verdict::None);
    bool AwaitWord(Stage stage, uint32_t deadlineMs, const Word& accepted) {
        return AwaitWord(stage, deadlineMs, std::span(&accepted, 1));
    }
    // One byte within deadlineMs, or nothing.
    std::optional<uint8_t> ReadByte(WireStep step, uint32_t deadlineMs);
    // The device's go signal after the count: false when none came or it was NAK.
    bool AwaitGo(uint32_t deadlineMs);

    bool ExchangeEcho(const EchoExchange& exchange);
    // False when the device stayed silent or rejected the last attempt allowed, or when the
    // port's stop request was raised by the time an answer came; ACK resets the retry counter,
    // which the caller may share between sends.
    bool SendAcknowledged(std::span<uint8_t> block, const AckedSend& send, RetryCounter& retries);
    // False when a packet met silence or its last rejection, or a stop (as SendAcknowledged).
    bool SendPackets(std::span<uint8_t> packet, const PacketRun& run);

    // The closing exchange: purge, "END", and the device's one-byte answer within deadlineMs.
    // Nothing is sent, and nullopt returned, once the port's stop request is raised: a device
    // that gets no "END" keeps what it had.
    std::optional<uint8_t> Close(uint32_t deadlineMs);

    // The protocol's purge: what came in before the next message is not its answer.
    void DiscardReceived();

    // What the upload tells its caller: the outcome and, unless "END" was acknowledged, the step
    // where the link last gave up and what the device did there.
    UploadResult Result(UploadOutcome outcome) const;
    UploadResult Aborted() const;

    // The step of the last read or write: where an upload that stopped was.
    WireStep CurrentStep() const { return step_; }

  private:
    // Every step goes to the port too, so the trace tags the calls that follow.
    void SetStep(const WireStep& step);
    bool ReadAnswer(uint32_t deadlineMs, size_t count, uint8_t fill);
    // Reads and drops bytes until the line has been quiet for a moment.
    void DropRestOfAnswer();
    // Records where the link gave up and what the device did; false, for returning at once.
    bool GaveUp(DeviceAct act, uint32_t attempts = 1);
    // Writes whose failure marks the port as lost; the exchange goes on and meets silence.
    void WriteByte(uint8_t byte);
    void WriteBlock(std::span<const uint8_t> bytes);

    CSerialPort& port_;
    ProgressBar& bar_;
    std::array<uint8_t, 4> answer_{};
    WireStep step_;
    WireStep troubleStep_;
    DeviceAct act_ = DeviceAct::None;
    uint32_t attempts_ = 0;
    bool writeFailed_ = false;
};

}  // namespace vantel::upload
