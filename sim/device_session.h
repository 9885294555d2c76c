#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/device_state.h"
#include "sim/sim_line.h"

namespace vantel::sim {

// The device's side of the protocol: answers queries and takes uploads on the line until the
// line stops. Runs on the device's thread.
class DeviceSession {
  public:
    DeviceSession(SimLine& line, DeviceState& state) : line_(line), state_(state) {}

    // Serves exchanges until the device is stopped or vanishes.
    void Run();

  private:
    using Word = std::array<uint8_t, 3>;
    using Bytes = std::vector<uint8_t>;

    enum class Kind { Ui, Dsp, Gps, Sound, Database };

    // Serves one stretch of exchanges, until the host starts anew (Reset) or the line stops.
    LineStatus Serve();
    LineStatus ReceiveWord(Word& word);
    LineStatus ReceiveByte(uint8_t& byte);
    // Sends the answer of a step, or what a striking fault makes of it; sent holds the bytes
    // that went out (empty when the device kept silent).
    LineStatus Answer(Step step, std::span<const uint8_t> bytes, Bytes& sent);
    // Reads the host's verdict on an answer: true for ACK. Any other byte but NAK is left for
    // the next read.
    LineStatus ReceiveVerdict(bool& accepted);
    // Receives a message of its size, echoes it, and repeats until the host accepts the echo.
    LineStatus EchoExchange(Step step, std::span<uint8_t> message);

    LineStatus Query(const Word& command);
    LineStatus ImageUpload(Kind kind, const Word& answer);
    LineStatus SoundUpload();
    LineStatus DatabaseUpload();
    // Takes the packets after the go byte, then the closing "END"; reports what arrived.
    LineStatus Packets(Kind kind, int count, size_t dataBytes, bool numbered);
    LineStatus TakePackets(Kind kind, int count, size_t dataBytes, bool numbered);
    void ReportReceived(Kind kind);

    void BeginUpload(Kind kind);
    PartUpload& Record(ReceivedData& received, Kind kind) const;
    void NoteWord(const Word& word);

    SimLine& line_;
    DeviceState& state_;
    std::string exchange_;  // the command word of the exchange under way
};

}  // namespace vantel::sim
