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

    // Thrown by the line operations below when the host starts anew (Reset) or the line stops;
    // caught at the edge of Serve, so that the protocol reads as the straight path it is.
    struct LineEnded {
        LineStatus status;
    };

    // Serves one stretch of exchanges, until the host starts anew (Reset) or the line stops.
    LineStatus Serve();

    // The one way a session ends on a line fault: throws LineEnded unless the status is Ok.
    static void GoOn(LineStatus status);
    void Receive(std::span<uint8_t> out);
    Word ReceiveWord();
    uint8_t ReceiveByte();
    void Send(std::span<const uint8_t> bytes);
    void Pause(uint32_t ms);
    // Sends the answer of a step, or what a striking fault makes of it; the bytes that went out
    // (empty when the device kept silent, after which the host goes on without the exchange).
    Bytes Answer(Step step, std::span<const uint8_t> bytes);
    // Reads the host's verdict on an answer: true for ACK. Any other byte but NAK is left for
    // the next read.
    bool ReceiveVerdict();
    // Receives the next word when it is the expected one; otherwise leaves it to be read as a
    // command and returns false.
    bool ReceiveExpectedWord(const Word& expected);
    // Receives a message of its size, echoes it, and repeats until the host accepts the echo.
    void EchoExchange(Step step, std::span<uint8_t> message);

    void Query(const Word& command);
    void ImageUpload(Kind kind, const Word& answer);
    void SoundUpload();
    void DatabaseUpload();
    // Takes the packets after the go byte, then the closing "END"; reports what arrived, however
    // the packets end.
    void Packets(Kind kind, int count, size_t dataBytes, bool numbered);
    void TakePackets(Kind kind, int count, size_t dataBytes, bool numbered);
    // One packet, its data and checksum byte, taken again for as long as it is refused; false when
    // the device falls silent instead of answering it.
    bool TakePacket(Kind kind, std::span<uint8_t> packet);
    void ReportReceived(Kind kind);

    void BeginUpload(Kind kind);
    static PartUpload& Record(ReceivedData& received, Kind kind);
    void NoteWord(const Word& word);

    SimLine& line_;
    DeviceState& state_;
    std::string exchange_;  // the command word of the exchange under way
};

}  // namespace vantel::sim
