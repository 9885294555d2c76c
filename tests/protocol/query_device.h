#pragma once

#include <cctype>
#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "protocol/wire.h"
#include "testkit/scripted_serial.h"

namespace vantel::testing {

// How the device treats one command.
enum class Reply {
    Normal,     // "DAT", the data, ACK of the echo, ACK of "END"
    Silent,     // no answer to the command
    WrongWord,  // "DAX" instead of "DAT"
    NoData,     // "DAT", then nothing after the host's ACK
    NoDataAck,  // the data, but no ACK of its echo
    NoEndAck,   // everything but the ACK of "END"
};

// A device behind a scripted port that answers the query commands with the data set for each,
// and misbehaves as told, once per command received. It announces itself at discovery speed
// unless told to be absent, and keeps the commands it was asked, in order.
class QueryDevice {
  public:
    explicit QueryDevice(ScriptedPort& port) : port_(port) {
        port_.announce = {kDeviceAnnounceByte};
        port_.onWrite = [this](ScriptedPort& p, std::span<const uint8_t> bytes) {
            for (uint8_t byte : bytes) {
                OnByte(p, byte);
            }
        };
    }

    // The data bytes sent for the command, as the device stores them (low byte first).
    void Answer(const std::string& command, std::vector<uint8_t> data) {
        data_[command] = std::move(data);
    }
    void AnswerWord(const std::string& command, uint16_t word) {
        Answer(command, {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)});
    }
    void AnswerNumber(const std::string& command, uint32_t value) {
        Answer(command, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                         static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)});
    }
    // The next times the command comes, in order; after them the device answers normally.
    void Misbehave(const std::string& command, std::vector<Reply> replies) {
        faults_[command].assign(replies.begin(), replies.end());
    }
    // The answer word comes this late.
    void AnswerAfter(uint32_t delayMs) { answerDelayMs_ = delayMs; }
    // No announcement: discovery does not find the device, though it still answers an exchange.
    void StopAnnouncing() { port_.announce.clear(); }

    const std::vector<std::string>& Asked() const { return asked_; }
    int NaksReceived() const { return naks_; }

  private:
    enum class State { Idle, Command, AwaitAck, Echo, AwaitEnd };

    void Send(ScriptedPort& p, std::vector<uint8_t> bytes, uint32_t delayMs = 0) {
        p.Send(bytes, delayMs);
    }

    static bool EndsWith(const std::string& text, const char* word) {
        return text.size() >= 3 && text.compare(text.size() - 3, 3, word) == 0;
    }

    void OnByte(ScriptedPort& p, uint8_t byte) {
        // Bytes at the discovery speed (the wake-up bytes) end whatever exchange was going on.
        if (p.baud != kTransferBaud) {
            state_ = State::Idle;
            recent_.clear();
            return;
        }
        recent_.push_back(static_cast<char>(byte));
        // Every exchange starts with the greeting, whatever came before.
        if (state_ != State::Echo && EndsWith(recent_, "SYN")) {
            Send(p, {'S', 'Y', 'N'});
            state_ = State::Command;
            recent_.clear();
            return;
        }
        switch (state_) {
            case State::Command:
                if (recent_.size() == 3) {
                    OnCommand(p, recent_);
                    recent_.clear();
                }
                break;
            case State::AwaitAck:
                recent_.clear();
                if (byte == kNak) {
                    ++naks_;
                    state_ = State::Command;
                } else if (byte == kAck && reply_ != Reply::NoData) {
                    Send(p, data_[command_]);
                    state_ = State::Echo;
                }
                break;
            case State::Echo:
                if (recent_.size() == data_[command_].size()) {
                    recent_.clear();
                    if (reply_ != Reply::NoDataAck) {
                        Send(p, {kAck});
                    }
                    state_ = State::AwaitEnd;
                }
                break;
            case State::AwaitEnd:
                if (EndsWith(recent_, "END")) {
                    recent_.clear();
                    if (reply_ != Reply::NoEndAck) {
                        Send(p, {kAck});
                    }
                    state_ = State::Idle;
                }
                break;
            default:
                break;
        }
    }

    void OnCommand(ScriptedPort& p, const std::string& command) {
        asked_.push_back(command);
        command_ = command;
        if (data_.count(command) == 0) {
            data_[command] = std::vector<uint8_t>(command == "VBD" ? 4 : 2, 0);
        }
        reply_ = Reply::Normal;
        if (auto& queue = faults_[command]; !queue.empty()) {
            reply_ = queue.front();
            queue.pop_front();
        }
        if (reply_ == Reply::Silent) {
            state_ = State::Idle;
            return;
        }
        if (reply_ == Reply::WrongWord) {
            Send(p, {'D', 'A', 'X'}, answerDelayMs_);
            state_ = State::AwaitAck;
            return;
        }
        Send(p, {'D', 'A', 'T'}, answerDelayMs_);
        state_ = State::AwaitAck;
    }

    ScriptedPort& port_;
    State state_ = State::Idle;
    std::string recent_;
    std::string command_;
    Reply reply_ = Reply::Normal;
    uint32_t answerDelayMs_ = 0;
    std::map<std::string, std::vector<uint8_t>> data_;
    std::map<std::string, std::deque<Reply>> faults_;
    std::vector<std::string> asked_;
    int naks_ = 0;
};

// A gtest parameter name from a case's name: its letters and digits, '_' for the rest.
template <typename Info>
std::string CaseName(const Info& info) {
    std::string name = info.param.name;
    for (char& ch : name) {
        ch = std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
    }
    return name;
}

}  // namespace vantel::testing
