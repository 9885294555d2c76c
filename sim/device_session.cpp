/*
 * Plays the device's end of the wire protocol. Serve reads three-letter words and hands a known
 * command to a query or an upload, which runs its exchange and returns to the loop. Protocol
 * answers pass through Answer, where a configured action may change or suppress them; it returns
 * what really went out, and callers decide by that. A line status other than Ok travels as a
 * LineEnded exception up to Serve, and Run chooses between a new start and the end. What arrives
 * is recorded in state_ by way of Update.
 */
#include "sim/device_session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "firmware/digest/sha256.h"

namespace vantel::sim {
namespace {

// The device states the wire for itself: its words, control bytes, sizes and checksum (and, in
// sim_line.cpp, the discovery bytes and speed) are written out here again instead of taken from
// the host's serial/, protocol/ and download/, so that a mistake in the host's constants or
// checksum shows as a failed exchange instead of a host agreeing with itself.
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNak = 0x15;
constexpr uint8_t kNoiseByte = 0x3F;
constexpr uint8_t kEraseTickByte = '.';
// Longer than the host's 50 ms read interval, so the host sees two reads.
constexpr uint32_t kSplitPauseMs = 120;

// The packet sizes count data bytes only; on the wire one checksum byte follows, so an image
// packet is 513 bytes long.
constexpr size_t kImagePacketBytes = 512;
constexpr size_t kSoundPacketBytes = 1024;
constexpr size_t kDatabasePacketBytes = 128;
constexpr size_t kImageCountBytes = 4;
constexpr size_t kShortCountBytes = 2;
constexpr size_t kDatabaseVersionBytes = 4;
constexpr uint16_t kVersionNumberMask = 0x03FF;
constexpr int kModelCodeShift = 10;

using Word = std::array<uint8_t, 3>;

// The literal's own type, so that a word of other than three letters does not compile.
constexpr Word MakeWord(const char (&text)[4]) {  // NOLINT(modernize-avoid-c-arrays)
    return {static_cast<uint8_t>(text[0]), static_cast<uint8_t>(text[1]),
            static_cast<uint8_t>(text[2])};
}

constexpr Word kSyn = MakeWord("SYN");
constexpr Word kEnd = MakeWord("END");
constexpr Word kDat = MakeWord("DAT");
constexpr Word kRdy = MakeWord("RDY");
constexpr Word kRen = MakeWord("REN");
constexpr Word kM0a = MakeWord("M0A");
// Differs from kM0a in the last byte only, 0x40 instead of 0x41.
constexpr Word kGpsAlternate = {0x4D, 0x30, 0x40};
constexpr Word kClr = MakeWord("CLR");
constexpr Word kSwv = MakeWord("SWV");
constexpr Word kVdf = MakeWord("VDF");
constexpr Word kVsf = MakeWord("VSF");
constexpr Word kVbd = MakeWord("VBD");
constexpr Word kVvr = MakeWord("VVR");
constexpr Word kUws = MakeWord("UWS");
constexpr Word kDsw = MakeWord("DSW");
constexpr Word kFsw = MakeWord("FSW");
constexpr Word kVwu = MakeWord("VWU");
constexpr Word kDbw = MakeWord("DBW");

std::string Text(const Word& word) {
    return {word.begin(), word.end()};
}

std::string Hex(std::span<const uint8_t> bytes) {
    std::string text;
    for (uint8_t byte : bytes) {
        std::array<char, 4> two{};
        std::snprintf(two.data(), two.size(), "%s%02X", text.empty() ? "" : " ", byte);
        text += two.data();
    }
    return text;
}

// Low byte first: 0x1523 in two bytes goes out as 23 15. Bits above the given number of bytes are
// dropped.
void PutLittleEndian(std::vector<uint8_t>& out, uint32_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// Starts at the last byte, the most significant one: 28 00 gives 0x0028, that is 40. More than
// four bytes would not fit the result.
uint32_t LittleEndian(std::span<const uint8_t> bytes) {
    uint32_t value = 0;
    for (size_t i = bytes.size(); i > 0; --i) {
        value = (value << 8) | bytes[i - 1];
    }
    return value;
}

// XOR of the data bytes: 01 02 04 gives 07, and no data gives 0.
uint8_t Checksum(std::span<const uint8_t> data) {
    uint8_t sum = 0;
    for (uint8_t byte : data) {
        sum ^= byte;
    }
    return sum;
}

}  // namespace

// A reset of the line drops the exchange under way and starts listening afresh; what state_ has
// recorded stays. Any other status ends the session.
void DeviceSession::Run() {
    while (Serve() == LineStatus::Reset) {
        exchange_.clear();
    }
    if (line_.Gone()) {
        line_.Close();
        state_.Log("unplugged");
    }
}

// The loop has no exit of its own: it is left when a step throws LineEnded, whose status becomes
// the result.
LineStatus DeviceSession::Serve() {
    try {
        for (;;) {
            // Answer passes exchange_ to Strike, so the name of the last command must not linger
            // while a greeting or an "END" is answered.
            exchange_.clear();
            // After a stray byte x, "xSYN" is first read as "xSY"; "SY" is put back and the next
            // round reads "SYN".
            const Word word = ReceiveWord();
            if (word == kSyn) {
                NoteWord(word);
                Answer(Step::Greeting, kSyn);
            } else if (word == kEnd) {
                NoteWord(word);
                Answer(Step::EndAck, std::array{kAck});
            } else if (word == kSwv || word == kVdf || word == kVsf || word == kVbd ||
                       word == kVvr) {
                Query(word);
            } else if (word == kUws) {
                ImageUpload(Kind::Ui, kRen);
            } else if (word == kDsw) {
                // A "DSW" that belongs to a GPS start is consumed inside ImageUpload, so one that
                // arrives here starts a DSP upload.
                ImageUpload(Kind::Dsp, kM0a);
            } else if (word == kFsw) {
                ImageUpload(Kind::Gps, state_.Config().gpsAlternateAnswer ? kGpsAlternate : kM0a);
            } else if (word == kVwu) {
                SoundUpload();
            } else if (word == kDbw) {
                DatabaseUpload();
            } else {
                // Out of step with the host (a stray byte): slide by one byte.
                line_.Unreceive(std::span(word).subspan(1));
            }
        }
    } catch (const LineEnded& ended) {
        return ended.status;
    }
}

// Throwing lets the exchanges be written as straight sequences, without a status check after each
// transfer.
void DeviceSession::GoOn(LineStatus status) {
    if (status != LineStatus::Ok) {
        throw LineEnded{status};
    }
}

void DeviceSession::Receive(std::span<uint8_t> out) {
    GoOn(line_.Receive(out));
}

DeviceSession::Word DeviceSession::ReceiveWord() {
    Word word{};
    Receive(word);
    return word;
}

uint8_t DeviceSession::ReceiveByte() {
    uint8_t byte = 0;
    Receive(std::span(&byte, 1));
    return byte;
}

void DeviceSession::Send(std::span<const uint8_t> bytes) {
    GoOn(line_.Send(bytes));
}

void DeviceSession::Pause(uint32_t ms) {
    GoOn(line_.Pause(ms));
}

// Sends the answer to one step, changed by the action that Strike returns, if there is one. The
// result is what was sent; empty means the device kept silent, and callers then abandon the
// exchange or wait for the message again.
DeviceSession::Bytes DeviceSession::Answer(Step step, std::span<const uint8_t> bytes) {
    Bytes sent(bytes.begin(), bytes.end());
    const std::optional<Action> action = state_.Strike(step, exchange_);
    if (!action) {
        Send(sent);
        return sent;
    }
    switch (*action) {
        case Action::Silence:
            sent.clear();
            return sent;
        case Action::WrongWord:
            if (!sent.empty()) {
                // Flips the lowest bit of the last byte: "SYN" becomes "SYO" and an ACK 0x06
                // becomes 0x07. "M0A" turns into exactly kGpsAlternate.
                sent.back() ^= 1;
            }
            break;
        case Action::LowerCase:
            for (uint8_t& byte : sent) {
                // Acts on letters only, so an ACK or NAK goes out unchanged.
                byte = static_cast<uint8_t>(std::tolower(byte));
            }
            break;
        case Action::Nak:
            // One NAK replaces the whole answer, however long it was.
            sent.assign(1, kNak);
            break;
        case Action::Split: {
            // A one-byte answer cannot be split: it comes late instead.
            const size_t first = sent.size() / 2;
            // A three-byte word goes out as one byte, the pause, then two bytes.
            Send(std::span(sent).first(first));
            Pause(kSplitPauseMs);
            Send(std::span(sent).subspan(first));
            // Both parts have been sent, so a break to the common Send below would repeat the
            // answer.
            return sent;
        }
        case Action::NoiseFirst:
            // The result now begins with noise, so a caller that looks for kAck in front takes the
            // answer as not accepted.
            sent.insert(sent.begin(), {kNoiseByte, kNoiseByte});
            break;
        case Action::Unplug:
            line_.Vanish();
            // Stop makes Serve return and ends the loop in Run, which then finishes the unplugging
            // if the line reports itself gone.
            throw LineEnded{LineStatus::Stop};
    }
    Send(sent);
    return sent;
}

// True for ACK only. A byte that is neither verdict is put back, since it may be the first letter
// of the host's next word; a NAK is used up.
bool DeviceSession::ReceiveVerdict() {
    const uint8_t byte = ReceiveByte();
    if (byte != kAck && byte != kNak) {
        line_.Unreceive(std::span(&byte, 1));
    }
    return byte == kAck;
}

// A different word is put back whole, so that after the caller gives up Serve can take it as a new
// command. It is noted only then, not here.
bool DeviceSession::ReceiveExpectedWord(const Word& expected) {
    const Word word = ReceiveWord();
    if (word != expected) {
        line_.Unreceive(word);
        return false;
    }
    NoteWord(word);
    return true;
}

// Receives a message of fixed length, echoes it and repeats until the host confirms with ACK.
// There is no limit on the rounds; apart from ACK only a LineEnded gets out. On return message
// holds the bytes as last received, even if Answer altered the echo, because Answer works on a
// copy.
void DeviceSession::EchoExchange(Step step, std::span<uint8_t> message) {
    for (;;) {
        Receive(message);
        if (Answer(step, message).empty()) {
            continue;  // the host sends the message again without a verdict
        }
        const uint8_t verdict = ReceiveByte();
        if (verdict == kAck) {
            return;
        }
        if (verdict != kNak) {
            // The host did not wait for the echo: this is the message again.
            line_.Unreceive(std::span(&verdict, 1));
        }
    }
}

// Sends "DAT", waits for the host's ACK, sends the value, reads it back and gives the final
// verdict on that echo. Silence or a refusal on the way returns to Serve.
void DeviceSession::Query(const Word& command) {
    NoteWord(command);
    exchange_ = Text(command);
    const DeviceConfig& config = state_.Config();
    Bytes data;
    if (command == kSwv) {
        // The version takes the low ten bits and the model code the six above: model 5 with
        // version 0x123 gives 0x1400 | 0x123 = 0x1523.
        const auto word = static_cast<uint32_t>((config.modelCode << kModelCodeShift) |
                                                (config.uiVersion & kVersionNumberMask));
        PutLittleEndian(data, word, 2);
    } else if (command == kVdf) {
        PutLittleEndian(data, config.dspVersion, 2);
    } else if (command == kVsf) {
        PutLittleEndian(data, config.gpsVersion, 2);
    } else if (command == kVbd) {
        PutLittleEndian(data, config.database, 4);
    } else {
        // Serve passes five words and four are handled above, so this is "VVR": the version byte
        // followed by a zero.
        data = {config.soundVersion, 0};
    }
    if (Answer(Step::AnswerWord, kDat).empty()) {
        return;
    }
    if (!ReceiveVerdict()) {
        state_.Log(exchange_ + ": the host refused the answer");
        return;
    }
    if (Answer(Step::Data, data).empty()) {
        return;
    }
    Bytes echo(data.size());
    Receive(echo);
    // Compared with the intended value, not with what Answer sent: if an action altered the data,
    // a faithful echo differs and earns a NAK.
    const bool same = echo == data;
    const std::string outcome =
        exchange_ + " answered " + Hex(data) + (same ? "" : ", but the echo was " + Hex(echo));
    // Told once the verdict is out, however the line fares with it.
    try {
        Answer(Step::DataAck, std::array{same ? kAck : kNak});
    } catch (const LineEnded&) {
        state_.Log(outcome);
        throw;
    }
    state_.Log(outcome);
}

// Runs the start of an image upload: start answer, host's ACK, "RDY", packet count, then numbered
// packets. The three kinds differ in their start words and in the answer.
void DeviceSession::ImageUpload(Kind kind, const Word& answer) {
    NoteWord(kind == Kind::Gps ? kFsw : (kind == Kind::Ui ? kUws : kDsw));
    // The GPS start is two words: "FSW" then "DSW".
    if (kind == Kind::Gps && !ReceiveExpectedWord(kDsw)) {
        return;
    }
    // A GPS upload goes by "FSW" although "DSW" came last, which keeps it apart from a DSP upload
    // in Strike.
    exchange_ = kind == Kind::Ui ? "UWS" : (kind == Kind::Dsp ? "DSW" : "FSW");
    BeginUpload(kind);
    // The order of the operands is the order on the wire: "RDY" is sent only after the host has
    // accepted the start answer.
    if (Answer(Step::StartAnswer, answer).empty() || !ReceiveVerdict() ||
        Answer(Step::Ready, kRdy).empty()) {
        return;
    }
    std::array<uint8_t, kImageCountBytes> count{};
    EchoExchange(Step::CountEcho, count);
    // Only the last two of the four bytes carry the count: 00 00 28 00 means 40 packets.
    const auto packets = static_cast<uint16_t>(LittleEndian(std::span(count).subspan(2)));
    Packets(kind, packets, kImagePacketBytes, true);
}

void DeviceSession::SoundUpload() {
    NoteWord(kVwu);
    exchange_ = "VWU";
    BeginUpload(Kind::Sound);
    // The device greets again when it switches to sound reception.
    if (Answer(Step::StartAnswer, kSyn).empty() || !ReceiveExpectedWord(kSyn) ||
        Answer(Step::Ready, kRdy).empty()) {
        return;
    }
    std::array<uint8_t, kShortCountBytes> count{};
    EchoExchange(Step::CountEcho, count);
    // A two-byte count is at most 65535. Sound packets carry no numbers.
    Packets(Kind::Sound, static_cast<int>(LittleEndian(count)), kSoundPacketBytes, false);
}

// Takes three echoed header fields, then the erase, then the packets. The host must send the
// fields in the order word, version, count, because nothing on the wire tells them apart.
void DeviceSession::DatabaseUpload() {
    NoteWord(kDbw);
    exchange_ = "DBW";
    BeginUpload(Kind::Database);
    if (Answer(Step::StartAnswer, kRdy).empty()) {
        return;
    }
    std::array<uint8_t, kShortCountBytes> word{};
    std::array<uint8_t, kDatabaseVersionBytes> version{};
    std::array<uint8_t, kShortCountBytes> count{};
    EchoExchange(Step::HeaderWordEcho, word);
    EchoExchange(Step::HeaderVersionEcho, version);
    EchoExchange(Step::CountEcho, count);
    const DatabaseHeader header{static_cast<uint16_t>(LittleEndian(word)), LittleEndian(version),
                                static_cast<uint16_t>(LittleEndian(count))};
    // Stored before the erase, so the header is on record even if the upload breaks off later.
    state_.Update([&](ReceivedData& received) { received.databaseHeader = header; });
    std::array<char, 96> line{};
    std::snprintf(line.data(), line.size(), "DB header: word 0x%04X, version %u, %u packets",
                  header.word, header.version, header.count);
    state_.Log(line.data());

    if (!ReceiveExpectedWord(kClr)) {
        return;
    }
    const DeviceConfig& config = state_.Config();
    // With 3 ticks and a spacing of 100 ms the ticks leave at about 100, 200 and 300 ms and the
    // ACK at 400 ms. Ticks bypass Answer, so no action can strike them.
    for (int tick = 0; tick < config.eraseTicks; ++tick) {
        Pause(config.eraseTickSpacingMs);
        Send(std::array{kEraseTickByte});
    }
    Pause(config.eraseTickSpacingMs);
    // This "END" closes the erase phase and is answered with "RDY"; the one after the packets gets
    // an ACK.
    if (Answer(Step::EraseDone, std::array{kAck}).empty() || !ReceiveExpectedWord(kEnd) ||
        Answer(Step::Ready, kRdy).empty()) {
        return;
    }
    Packets(Kind::Database, header.count, kDatabasePacketBytes, false);
}

// Wraps TakePackets so that the summary is logged however the upload ends. The exception is passed
// on, since Serve still has to learn that the line ended.
void DeviceSession::Packets(Kind kind, int count, size_t dataBytes, bool numbered) {
    try {
        TakePackets(kind, count, dataBytes, numbered);
    } catch (const LineEnded&) {
        ReportReceived(kind);
        throw;
    }
    ReportReceived(kind);
}

void DeviceSession::TakePackets(Kind kind, int count, size_t dataBytes, bool numbered) {
    state_.Update([&](ReceivedData& received) {
        Record(received, kind).announcedPackets = static_cast<uint16_t>(count);
    });
    // The database needs no go byte: its packets follow the "RDY" after the erase.
    if (kind != Kind::Database) {
        const Bytes go = Answer(Step::GoByte, std::array{kAck});
        // Silence or a NAK calls the upload off; an answer altered in another way does not stop
        // the device from expecting packets.
        if (go.empty() || go.front() == kNak) {
            return;
        }
    }
    Bytes packet(dataBytes + 1);
    // The index moves on only after an accepted packet, so a repeated or skipped number is
    // answered with NAK. A count of 0 goes straight to the closing "END".
    for (int index = 0; index < count;) {
        if (numbered) {
            std::array<uint8_t, 2> number{};
            Receive(number);
            const bool expected = LittleEndian(number) == static_cast<uint32_t>(index);
            const Bytes sent = Answer(Step::PacketNumberAck, std::array{expected ? kAck : kNak});
            if (sent.empty()) {
                return;
            }
            // Decided by the byte sent, not by the number: a correct number must come again if its
            // ACK was altered.
            if (sent.front() != kAck) {
                continue;  // the host sends the number again
            }
        }
        if (!TakePacket(kind, packet)) {
            return;
        }
        ++index;
    }
    if (!ReceiveExpectedWord(kEnd)) {
        return;
    }
    // Set before the answer, so the upload counts as ended even when the ACK is suppressed or the
    // line fails.
    state_.Update([&](ReceivedData& received) { Record(received, kind).ended = true; });
    Answer(Step::EndAck, std::array{kAck});
}

// Receives one packet until it is accepted, with no limit on repeats. False means that the device
// kept silent, and the upload stops.
bool DeviceSession::TakePacket(Kind kind, std::span<uint8_t> packet) {
    const auto data = packet.first(packet.size() - 1);
    // A refused packet comes again, without its number.
    for (bool accepted = false; !accepted;) {
        Receive(packet);
        const bool intact = Checksum(data) == packet.back();
        const Bytes sent = Answer(Step::PacketAck, std::array{intact ? kAck : kNak});
        if (sent.empty()) {
            return false;
        }
        // The data is kept only when an ACK really went out. A good packet answered with a NAK is
        // expected again, and storing it now would double its bytes.
        accepted = sent.front() == kAck;
        state_.Update([&](ReceivedData& received) {
            PartUpload& upload = Record(received, kind);
            if (accepted) {
                upload.data.insert(upload.data.end(), data.begin(), data.end());
            } else {
                ++upload.rejectedPackets;
            }
            // Counts real damage only. A good packet refused by an action raises rejectedPackets
            // but not this, so the summary still says "checksums=ok".
            upload.badChecksums += intact ? 0 : 1;
        });
    }
    return true;
}

void DeviceSession::ReportReceived(Kind kind) {
    // Indexed by the value of Kind, so the names must stand in the order of its enumerators.
    static constexpr std::array kNames = {"UI", "DSP", "GPS", "sound", "DB"};
    std::string line = std::string("received: ") + kNames[static_cast<size_t>(kind)] + " ";
    state_.Update([&](ReceivedData& received) {
        const PartUpload& upload = Record(received, kind);
        // One damaged packet makes the checksums "bad" for the whole upload, even if its repeat
        // arrived intact.
        line += std::to_string(upload.data.size()) + " bytes sha256=" + Sha256Hex(upload.data) +
                " checksums=" + (upload.badChecksums == 0 ? "ok" : "bad") +
                " ended=" + (upload.ended ? "yes" : "no");
    });
    state_.Log(line);
}

// Starts the kind with an empty record; otherwise the packets of a second upload would be appended
// to those of the first.
void DeviceSession::BeginUpload(Kind kind) {
    state_.Update([&](ReceivedData& received) { Record(received, kind) = PartUpload{}; });
}

PartUpload& DeviceSession::Record(ReceivedData& received, Kind kind) {
    switch (kind) {
        case Kind::Ui:
            return received.ui;
        case Kind::Dsp:
            return received.dsp;
        case Kind::Gps:
            return received.gps;
        case Kind::Sound:
            return received.sound;
        case Kind::Database:
            // Leaves the switch for the return below, which serves the database.
            break;
    }
    return received.database;
}

// Keeps the accepted words in order of arrival; bytes that Serve skips while out of step are not
// noted.
void DeviceSession::NoteWord(const Word& word) {
    state_.Update([&](ReceivedData& received) { received.words.push_back(Text(word)); });
}

}  // namespace vantel::sim
