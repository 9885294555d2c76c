#include "sim/device_session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "sim/sha256.h"

namespace vantel::sim {
namespace {

constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNak = 0x15;
constexpr uint8_t kNoiseByte = 0x3F;
constexpr uint8_t kEraseTickByte = '.';
// Longer than the host's 50 ms read interval, so the host sees two reads.
constexpr uint32_t kSplitPauseMs = 120;

constexpr size_t kImagePacketBytes = 512;
constexpr size_t kSoundPacketBytes = 1024;
constexpr size_t kDatabasePacketBytes = 128;
constexpr size_t kImageCountBytes = 4;
constexpr size_t kShortCountBytes = 2;
constexpr size_t kDatabaseVersionBytes = 4;
constexpr uint16_t kVersionNumberMask = 0x03FF;
constexpr int kModelCodeShift = 10;

using Word = std::array<uint8_t, 3>;

constexpr Word MakeWord(const char (&text)[4]) {
    return {static_cast<uint8_t>(text[0]), static_cast<uint8_t>(text[1]),
            static_cast<uint8_t>(text[2])};
}

constexpr Word kSyn = MakeWord("SYN");
constexpr Word kEnd = MakeWord("END");
constexpr Word kDat = MakeWord("DAT");
constexpr Word kRdy = MakeWord("RDY");
constexpr Word kRen = MakeWord("REN");
constexpr Word kM0a = MakeWord("M0A");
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
    return std::string(word.begin(), word.end());
}

std::string Hex(std::span<const uint8_t> bytes) {
    std::string text;
    for (uint8_t byte : bytes) {
        char two[4] = {};
        std::snprintf(two, sizeof two, "%s%02X", text.empty() ? "" : " ", byte);
        text += two;
    }
    return text;
}

void PutLittleEndian(std::vector<uint8_t>& out, uint32_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

uint32_t LittleEndian(std::span<const uint8_t> bytes) {
    uint32_t value = 0;
    for (size_t i = bytes.size(); i > 0; --i) {
        value = (value << 8) | bytes[i - 1];
    }
    return value;
}

uint8_t Checksum(std::span<const uint8_t> data) {
    uint8_t sum = 0;
    for (uint8_t byte : data) {
        sum ^= byte;
    }
    return sum;
}

}  // namespace

void DeviceSession::Run() {
    while (Serve() == LineStatus::Reset) {
        exchange_.clear();
    }
    if (line_.Gone()) {
        line_.Close();
        state_.Log("unplugged");
    }
}

LineStatus DeviceSession::Serve() {
    for (;;) {
        exchange_.clear();
        Word word{};
        LineStatus status = ReceiveWord(word);
        if (status != LineStatus::Ok) {
            return status;
        }
        Bytes sent;
        if (word == kSyn) {
            NoteWord(word);
            status = Answer(Step::Greeting, kSyn, sent);
        } else if (word == kEnd) {
            NoteWord(word);
            status = Answer(Step::EndAck, std::array{kAck}, sent);
        } else if (word == kSwv || word == kVdf || word == kVsf || word == kVbd || word == kVvr) {
            status = Query(word);
        } else if (word == kUws) {
            status = ImageUpload(Kind::Ui, kRen);
        } else if (word == kDsw) {
            status = ImageUpload(Kind::Dsp, kM0a);
        } else if (word == kFsw) {
            status =
                ImageUpload(Kind::Gps, state_.Config().gpsAlternateAnswer ? kGpsAlternate : kM0a);
        } else if (word == kVwu) {
            status = SoundUpload();
        } else if (word == kDbw) {
            status = DatabaseUpload();
        } else {
            // Out of step with the host (a stray byte): slide by one byte.
            line_.Unreceive(std::span(word).subspan(1));
        }
        if (status != LineStatus::Ok) {
            return status;
        }
    }
}

LineStatus DeviceSession::ReceiveWord(Word& word) {
    return line_.Receive(word);
}

LineStatus DeviceSession::ReceiveByte(uint8_t& byte) {
    return line_.Receive(std::span(&byte, 1));
}

LineStatus DeviceSession::Answer(Step step, std::span<const uint8_t> bytes, Bytes& sent) {
    sent.assign(bytes.begin(), bytes.end());
    const std::optional<Action> action = state_.Strike(step, exchange_);
    if (!action) {
        return line_.Send(sent);
    }
    switch (*action) {
        case Action::Silence:
            sent.clear();
            return LineStatus::Ok;
        case Action::WrongWord:
            if (!sent.empty()) {
                sent.back() ^= 1;
            }
            return line_.Send(sent);
        case Action::LowerCase:
            for (uint8_t& byte : sent) {
                byte = static_cast<uint8_t>(std::tolower(byte));
            }
            return line_.Send(sent);
        case Action::Nak:
            sent.assign(1, kNak);
            return line_.Send(sent);
        case Action::Split: {
            // A one-byte answer cannot be split: it comes late instead.
            const size_t first = sent.size() / 2;
            LineStatus status = line_.Send(std::span(sent).first(first));
            if (status == LineStatus::Ok) {
                status = line_.Pause(kSplitPauseMs);
            }
            return status == LineStatus::Ok ? line_.Send(std::span(sent).subspan(first)) : status;
        }
        case Action::NoiseFirst:
            sent.insert(sent.begin(), {kNoiseByte, kNoiseByte});
            return line_.Send(sent);
        case Action::Unplug:
            sent.clear();
            line_.Vanish();
            return LineStatus::Stop;
    }
    return LineStatus::Ok;
}

LineStatus DeviceSession::ReceiveVerdict(bool& accepted) {
    uint8_t byte = 0;
    const LineStatus status = ReceiveByte(byte);
    accepted = status == LineStatus::Ok && byte == kAck;
    if (status == LineStatus::Ok && byte != kAck && byte != kNak) {
        line_.Unreceive(std::span(&byte, 1));
    }
    return status;
}

LineStatus DeviceSession::EchoExchange(Step step, std::span<uint8_t> message) {
    for (;;) {
        LineStatus status = line_.Receive(message);
        Bytes sent;
        if (status == LineStatus::Ok) {
            status = Answer(step, message, sent);
        }
        if (status != LineStatus::Ok) {
            return status;
        }
        if (sent.empty()) {
            continue;  // the host sends the message again without a verdict
        }
        uint8_t verdict = 0;
        status = ReceiveByte(verdict);
        if (status != LineStatus::Ok || verdict == kAck) {
            return status;
        }
        if (verdict != kNak) {
            // The host did not wait for the echo: this is the message again.
            line_.Unreceive(std::span(&verdict, 1));
        }
    }
}

LineStatus DeviceSession::Query(const Word& command) {
    NoteWord(command);
    exchange_ = Text(command);
    const DeviceConfig& config = state_.Config();
    Bytes data;
    if (command == kSwv) {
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
        data = {config.soundVersion, 0};
    }
    Bytes sent;
    LineStatus status = Answer(Step::AnswerWord, kDat, sent);
    if (status != LineStatus::Ok || sent.empty()) {
        return status;
    }
    bool accepted = false;
    status = ReceiveVerdict(accepted);
    if (status != LineStatus::Ok || !accepted) {
        if (status == LineStatus::Ok) {
            state_.Log(exchange_ + ": the host refused the answer");
        }
        return status;
    }
    status = Answer(Step::Data, data, sent);
    if (status != LineStatus::Ok || sent.empty()) {
        return status;
    }
    Bytes echo(data.size());
    status = line_.Receive(echo);
    if (status != LineStatus::Ok) {
        return status;
    }
    const bool same = echo == data;
    status = Answer(Step::DataAck, std::array{same ? kAck : kNak}, sent);
    state_.Log(exchange_ + " answered " + Hex(data) +
               (same ? "" : ", but the echo was " + Hex(echo)));
    return status;
}

LineStatus DeviceSession::ImageUpload(Kind kind, const Word& answer) {
    NoteWord(kind == Kind::Gps ? kFsw : (kind == Kind::Ui ? kUws : kDsw));
    if (kind == Kind::Gps) {
        // The GPS start is two words: "FSW" then "DSW".
        Word second{};
        LineStatus status = ReceiveWord(second);
        if (status != LineStatus::Ok) {
            return status;
        }
        if (second != kDsw) {
            line_.Unreceive(second);
            return LineStatus::Ok;
        }
        NoteWord(second);
    }
    exchange_ = kind == Kind::Ui ? "UWS" : (kind == Kind::Dsp ? "DSW" : "FSW");
    BeginUpload(kind);
    Bytes sent;
    LineStatus status = Answer(Step::StartAnswer, answer, sent);
    if (status != LineStatus::Ok || sent.empty()) {
        return status;
    }
    bool accepted = false;
    status = ReceiveVerdict(accepted);
    if (status != LineStatus::Ok || !accepted) {
        return status;
    }
    status = Answer(Step::Ready, kRdy, sent);
    if (status != LineStatus::Ok || sent.empty()) {
        return status;
    }
    std::array<uint8_t, kImageCountBytes> count{};
    status = EchoExchange(Step::CountEcho, count);
    if (status != LineStatus::Ok) {
        return status;
    }
    const auto packets = static_cast<uint16_t>(LittleEndian(std::span(count).subspan(2)));
    return Packets(kind, packets, kImagePacketBytes, true);
}

LineStatus DeviceSession::SoundUpload() {
    NoteWord(kVwu);
    exchange_ = "VWU";
    BeginUpload(Kind::Sound);
    Bytes sent;
    // The device greets again when it switches to sound reception.
    LineStatus status = Answer(Step::StartAnswer, kSyn, sent);
    if (status != LineStatus::Ok || sent.empty()) {
        return status;
    }
    Word greeting{};
    status = ReceiveWord(greeting);
    if (status != LineStatus::Ok) {
        return status;
    }
    if (greeting != kSyn) {
        line_.Unreceive(greeting);
        return LineStatus::Ok;
    }
    NoteWord(greeting);
    status = Answer(Step::Ready, kRdy, sent);
    if (status != LineStatus::Ok || sent.empty()) {
        return status;
    }
    std::array<uint8_t, kShortCountBytes> count{};
    status = EchoExchange(Step::CountEcho, count);
    if (status != LineStatus::Ok) {
        return status;
    }
    return Packets(Kind::Sound, static_cast<int>(LittleEndian(count)), kSoundPacketBytes, false);
}

LineStatus DeviceSession::DatabaseUpload() {
    NoteWord(kDbw);
    exchange_ = "DBW";
    BeginUpload(Kind::Database);
    Bytes sent;
    LineStatus status = Answer(Step::StartAnswer, kRdy, sent);
    if (status != LineStatus::Ok || sent.empty()) {
        return status;
    }
    std::array<uint8_t, kShortCountBytes> word{};
    std::array<uint8_t, kDatabaseVersionBytes> version{};
    std::array<uint8_t, kShortCountBytes> count{};
    status = EchoExchange(Step::HeaderWordEcho, word);
    if (status == LineStatus::Ok) {
        status = EchoExchange(Step::HeaderVersionEcho, version);
    }
    if (status == LineStatus::Ok) {
        status = EchoExchange(Step::CountEcho, count);
    }
    if (status != LineStatus::Ok) {
        return status;
    }
    const DatabaseHeader header{static_cast<uint16_t>(LittleEndian(word)), LittleEndian(version),
                                static_cast<uint16_t>(LittleEndian(count))};
    state_.Update([&](ReceivedData& received) { received.databaseHeader = header; });
    char line[96] = {};
    std::snprintf(line, sizeof line, "DB header: word 0x%04X, version %u, %u packets", header.word,
                  header.version, header.count);
    state_.Log(line);

    Word erase{};
    status = ReceiveWord(erase);
    if (status != LineStatus::Ok) {
        return status;
    }
    if (erase != kClr) {
        line_.Unreceive(erase);
        return LineStatus::Ok;
    }
    NoteWord(erase);
    const DeviceConfig& config = state_.Config();
    for (int tick = 0; tick < config.eraseTicks && status == LineStatus::Ok; ++tick) {
        status = line_.Pause(config.eraseTickSpacingMs);
        if (status == LineStatus::Ok) {
            status = line_.Send(std::array{kEraseTickByte});
        }
    }
    if (status == LineStatus::Ok) {
        status = line_.Pause(config.eraseTickSpacingMs);
    }
    if (status == LineStatus::Ok) {
        status = Answer(Step::EraseDone, std::array{kAck}, sent);
    }
    if (status != LineStatus::Ok || sent.empty()) {
        return status;
    }
    Word end{};
    status = ReceiveWord(end);
    if (status != LineStatus::Ok) {
        return status;
    }
    if (end != kEnd) {
        line_.Unreceive(end);
        return LineStatus::Ok;
    }
    NoteWord(end);
    status = Answer(Step::Ready, kRdy, sent);
    if (status != LineStatus::Ok || sent.empty()) {
        return status;
    }
    return Packets(Kind::Database, header.count, kDatabasePacketBytes, false);
}

LineStatus DeviceSession::Packets(Kind kind, int count, size_t dataBytes, bool numbered) {
    const LineStatus status = TakePackets(kind, count, dataBytes, numbered);
    ReportReceived(kind);
    return status;
}

LineStatus DeviceSession::TakePackets(Kind kind, int count, size_t dataBytes, bool numbered) {
    state_.Update([&](ReceivedData& received) {
        Record(received, kind).announcedPackets = static_cast<uint16_t>(count);
    });
    Bytes sent;
    // The database needs no go byte: its packets follow the "RDY" after the erase.
    if (kind != Kind::Database) {
        LineStatus status = Answer(Step::GoByte, std::array{kAck}, sent);
        if (status != LineStatus::Ok || sent.empty() || sent.front() == kNak) {
            return status;
        }
    }
    Bytes packet(dataBytes + 1);
    for (int index = 0; index < count;) {
        if (numbered) {
            std::array<uint8_t, 2> number{};
            LineStatus status = line_.Receive(number);
            if (status != LineStatus::Ok) {
                return status;
            }
            const bool expected = LittleEndian(number) == static_cast<uint32_t>(index);
            status = Answer(Step::PacketNumberAck, std::array{expected ? kAck : kNak}, sent);
            if (status != LineStatus::Ok || sent.empty()) {
                return status;
            }
            if (sent.front() != kAck) {
                continue;  // the host sends the number again
            }
        }
        // A refused packet comes again, without its number.
        for (bool accepted = false; !accepted;) {
            LineStatus status = line_.Receive(packet);
            if (status != LineStatus::Ok) {
                return status;
            }
            const auto data = std::span(packet).first(dataBytes);
            const bool intact = Checksum(data) == packet.back();
            status = Answer(Step::PacketAck, std::array{intact ? kAck : kNak}, sent);
            if (status != LineStatus::Ok || sent.empty()) {
                return status;
            }
            accepted = sent.front() == kAck;
            state_.Update([&](ReceivedData& received) {
                PartUpload& upload = Record(received, kind);
                if (accepted) {
                    upload.data.insert(upload.data.end(), data.begin(), data.end());
                } else {
                    ++upload.rejectedPackets;
                }
                upload.badChecksums += intact ? 0 : 1;
            });
        }
        ++index;
    }
    Word end{};
    LineStatus status = ReceiveWord(end);
    if (status != LineStatus::Ok) {
        return status;
    }
    if (end != kEnd) {
        line_.Unreceive(end);
        return LineStatus::Ok;
    }
    NoteWord(end);
    state_.Update([&](ReceivedData& received) { Record(received, kind).ended = true; });
    return Answer(Step::EndAck, std::array{kAck}, sent);
}

void DeviceSession::ReportReceived(Kind kind) {
    static constexpr const char* kNames[] = {"UI", "DSP", "GPS", "sound", "DB"};
    std::string line = std::string("received: ") + kNames[static_cast<int>(kind)] + " ";
    state_.Update([&](ReceivedData& received) {
        const PartUpload& upload = Record(received, kind);
        line += std::to_string(upload.data.size()) + " bytes sha256=" + Sha256Hex(upload.data) +
                " checksums=" + (upload.badChecksums == 0 ? "ok" : "bad") +
                " ended=" + (upload.ended ? "yes" : "no");
    });
    state_.Log(line);
}

void DeviceSession::BeginUpload(Kind kind) {
    state_.Update([&](ReceivedData& received) { Record(received, kind) = PartUpload{}; });
}

PartUpload& DeviceSession::Record(ReceivedData& received, Kind kind) const {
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
            break;
    }
    return received.database;
}

void DeviceSession::NoteWord(const Word& word) {
    state_.Update([&](ReceivedData& received) { received.words.push_back(Text(word)); });
}

}  // namespace vantel::sim
